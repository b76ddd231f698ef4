#include "tool_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

constexpr auto kLongestRun = std::chrono::minutes(2);

std::vector<std::string> childEnvironment(const EnvironmentChanges& changes) {
  EnvironmentChanges all = {{"LC_ALL", std::string("C.UTF-8")}, {"TOLMA_LIBRARY", std::nullopt}};
  all.insert(all.end(), changes.begin(), changes.end());
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const auto& change : all) {
    const std::string prefix = change.first + "=";
    for (auto entry = entries.begin(); entry != entries.end();) {
      entry = entry->compare(0, prefix.size(), prefix) == 0 ? entries.erase(entry) : entry + 1;
    }
    if (change.second) {
      entries.push_back(prefix + *change.second);
    }
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const EnvironmentChanges& environment) {
  std::vector<std::string> argv = {TOLMA_TOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = childEnvironment(environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envpPointers = pointers(envp);

  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  ToolRun run;
  pollfd watched[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* collected[2] = {&run.out, &run.err};
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  int openPipes = 2;
  bool killed = false;
  while (openPipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(watched, 2, static_cast<int>(left)) < 0) {
      continue;
    }
    for (int at = 0; at < 2; ++at) {
      if (watched[at].fd < 0 || watched[at].revents == 0) {
        continue;
      }
      char chunk[65536];
      const ssize_t got = read(watched[at].fd, chunk, sizeof chunk);
      if (got > 0) {
        collected[at]->append(chunk, static_cast<size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        close(watched[at].fd);
        watched[at].fd = -1;
        --openPipes;
      }
    }
  }
  for (const pollfd& end : watched) {
    if (end.fd >= 0) {
      close(end.fd);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_FALSE(killed) << "the tool did not end in time: " << argv[1];
  return run;
}
