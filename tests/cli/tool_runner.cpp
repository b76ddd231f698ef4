#include "tool_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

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

}  // namespace

std::vector<std::string> toolCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {TOLMA_TOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> toolEnvironment(const EnvironmentChanges& changes) { return childEnvironment(changes); }

std::vector<char*> execPointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

ToolRun runTool(const std::vector<std::string>& arguments, const EnvironmentChanges& environment) {
  RunOptions options;
  options.environment = environment;
  return runToolWith(arguments, options);
}

ToolRun runToolWith(const std::vector<std::string>& arguments, const RunOptions& options) {
  std::vector<std::string> argv = toolCommandLine(arguments);
  std::vector<std::string> envp = childEnvironment(options.environment);
  std::vector<char*> argvPointers = execPointers(argv);
  std::vector<char*> envpPointers = execPointers(envp);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  if (options.terminal) {
    outPipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (outPipe[0] < 0 || grantpt(outPipe[0]) != 0 || unlockpt(outPipe[0]) != 0) {
      throw std::runtime_error("cannot make a terminal");
    }
  } else if (pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0 || (!options.standardInput.empty() && pipe2(inPipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("cannot make pipes");
  }
  const std::string terminalName = options.terminal ? ptsname(outPipe[0]) : "";
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int input = options.standardInput.empty() ? open("/dev/null", O_RDONLY) : inPipe[0];
    dup2(input, STDIN_FILENO);
    if (options.terminal) {
      setsid();
      const int terminal = open(terminalName.c_str(), O_RDWR);
      dup2(terminal, STDOUT_FILENO);
      dup2(terminal, STDERR_FILENO);
    } else {
      dup2(options.standardOutput.empty() ? outPipe[1]
                                          : open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
           STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
    }
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
      _exit(126);
    }
    execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    _exit(127);
  }
  if (outPipe[1] >= 0) {
    close(outPipe[1]);
  }
  close(errPipe[1]);
  if (inPipe[0] >= 0) {
    close(inPipe[0]);
    // Small inputs only: the pipe takes them whole before the tool reads.
    const ssize_t written = write(inPipe[1], options.standardInput.data(), options.standardInput.size());
    EXPECT_EQ(written, static_cast<ssize_t>(options.standardInput.size()));
    close(inPipe[1]);
  }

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
        // A pipe's end, or EIO once the terminal's last user closed it.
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
