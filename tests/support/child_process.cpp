/*
 * Runs a helper program for a test and gives the test ways to find and reach a server on a TCP
 * port. The constructor forks and keeps the read end of a pipe, readLine collects output in
 * pending_ until a line is complete, and stop ends and reaps the child. A positive pid_ means that
 * the child has not been reaped yet. The port functions stand alone, except that readListeningPort
 * takes a server's first line from readLine.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of programs started later. The copy dup2 makes in the child
  // lacks the flag, so standard output survives execv.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  // The pointers borrow from argv, and execv needs the null at the end. The first entry must be a
  // path, since execv does not search PATH.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid_ == 0) {
    // A test that dies (a sanitizer's halt, a crash) takes its servers with
    // it instead of leaving them to hold CTest's output pipe open.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(pipeEnds[1], STDOUT_FILENO);
    execv(arguments[0], arguments.data());
    // _exit skips the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  // While the parent held the write end, read() would never report the end of the output.
  close(pipeEnds[1]);
  output_ = pipeEnds[0];
}

ChildProcess::~ChildProcess() { stop(); }

std::string ChildProcess::readLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read can bring several lines: after "a\nb\n" this call returns "a" and the next returns
    // "b" without waiting.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd watch{output_, POLLIN, 0};
    // The check for time left comes first because a negative timeout would make poll() wait
    // forever.
    if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) <= 0) {
      throw std::runtime_error("no line from the child process in time");
    }
    char chunk[512];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      throw std::runtime_error("the child process ended before writing a line: " + pending_);
    }
    pending_.append(chunk, static_cast<size_t>(got));
  }
}

int ChildProcess::stop() {
  // Makes a second stop harmless, such as the destructor's after an explicit one, and keeps kill()
  // from getting -1, which addresses every process it may signal.
  if (pid_ <= 0) {
    return -1;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (output_ >= 0) {
    close(output_);
    output_ = -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int readListeningPort(ChildProcess& server) {
  const std::string line = server.readLine();
  const std::string prefix = "listening on ";
  const size_t colon = line.rfind(':');
  if (line.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos) {
    throw std::runtime_error("unexpected first line: " + line);
  }
  return std::atoi(line.c_str() + colon + 1);
}

int freeLoopbackPort() {
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still zero, which lets the system choose one; getsockname then reads
  // the choice.
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(sock);
    throw std::runtime_error("cannot find a free port");
  }
  close(sock);
  return ntohs(address.sin_port);
}

bool waitForPort(const std::string& host, int port, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt gets a new socket, since one whose connect failed cannot be reused portably.
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    if (connected) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void clearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}
