// Interrupts at any moment of a large filing leave no staged file and no
// partial output behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "clearing_service_runner.h"
#include "cli_test.h"

namespace {

constexpr size_t kDataPartSize = 8 * 1024 * 1024;
constexpr int kRuns = 30;

class Interrupts : public CliTest {};

// Starts the tool with standard output on /dev/null and standard error on
// a pipe, whose reading end goes to *errors.
pid_t startTool(const std::vector<std::string>& arguments, int* errors) {
  std::vector<std::string> argv = toolCommandLine(arguments);
  std::vector<std::string> envp = toolEnvironment();
  std::vector<char*> argvPointers = execPointers(argv);
  std::vector<char*> envpPointers = execPointers(envp);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    execve(argvPointers[0], argvPointers.data(), envpPointers.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  *errors = pipeEnds[0];
  return pid;
}

// Reads standard error until `text` has appeared (or the pipe ends).
void waitForText(int errors, const std::string& text) {
  std::string seen;
  char chunk[4096];
  ssize_t got = 0;
  while (seen.find(text) == std::string::npos && (got = read(errors, chunk, sizeof chunk)) > 0) {
    seen.append(chunk, static_cast<size_t>(got));
  }
}

// Drains the rest, so that the tool never blocks on a full pipe.
void drain(int errors) {
  char chunk[4096];
  while (read(errors, chunk, sizeof chunk) > 0) {
  }
  close(errors);
}

int waitForTool(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Interrupts, LeaveNeitherStagedNorPartialFiles) {
  ClearingService service;
  std::string items;
  for (int item = 0; items.size() < kDataPartSize; ++item) {
    items += "<Position nr=\"" + std::to_string(item) + "\"><Betrag>" + std::to_string(item * 7919 % 100000) +
             ".00</Betrag></Position>\n";
  }
  write("data.xml", "<Anmeldung><DatenTeil><Monatsbericht>" + items + "</Monatsbericht></DatenTeil></Anmeldung>");
  const std::vector<std::string> file =
      joined({"file", path("data.xml"), "--target", "127.0.0.1:" + std::to_string(service.port()), "--out",
              path("answer.xml"), "--key-out", path("session.key")},
             headerOptions());

  // How long the outputs take to be put in place once the answer is there.
  int errors = -1;
  const pid_t first = startTool(file, &errors);
  waitForText(errors, "3/4 answer received");
  const auto received = std::chrono::steady_clock::now();
  drain(errors);
  ASSERT_EQ(waitForTool(first), 0);
  const auto staging =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - received);
  ASSERT_TRUE(isWholeDocument(readFile(path("answer.xml"))));

  // Most interrupts come while the outputs are staged and put in place,
  // where a file can be left behind; the rest at any moment before.
  std::mt19937 random(20270104);
  std::uniform_int_distribution<long long> whileStaging(0, staging.count() * 12 / 10);
  std::uniform_int_distribution<long long> before(0, 200000);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int run = 0; run < kRuns; ++run) {
    std::remove(path("answer.xml").c_str());
    std::remove(path("session.key").c_str());
    const int signalNumber = signals[run % 3];
    const pid_t pid = startTool(file, &errors);
    if (run % 5 == 4) {
      std::this_thread::sleep_for(std::chrono::microseconds(before(random)));
    } else {
      waitForText(errors, "3/4 answer received");
      std::this_thread::sleep_for(std::chrono::microseconds(whileStaging(random)));
    }
    kill(pid, signalNumber);
    drain(errors);
    const int status = waitForTool(pid);
    EXPECT_TRUE(status == 0 || status == 128 + signalNumber) << "run " << run << ": exit " << status;
    for (const std::string& name : folderEntries()) {
      EXPECT_NE(name[0], '.') << "run " << run << " left " << name;
    }
    // What is there is whole: an answer document and a session key.
    if (exists(path("answer.xml"))) {
      EXPECT_TRUE(isWholeDocument(readFile(path("answer.xml")))) << "run " << run;
      EXPECT_TRUE(exists(path("session.key"))) << "run " << run;
    }
    if (exists(path("session.key"))) {
      EXPECT_TRUE(isSessionKeyFile(readFile(path("session.key")))) << "run " << run;
    }
  }
}

}  // namespace
