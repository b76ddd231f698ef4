#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program started by a test, with its standard output on a pipe. The
// destructor stops it with SIGTERM and waits for it.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line of standard output without its line end; throws when the
  // program ends or stays silent for `timeoutMs`.
  std::string readLine(int timeoutMs = 10000);
  // SIGTERM, then waits; returns the exit status (-1 when killed by a signal).
  int stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Reads the "listening on HOST:PORT" line of a server and returns PORT.
int readListeningPort(ChildProcess& server);

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// True once a TCP connection to host:port succeeds, within `timeoutMs`.
bool waitForPort(const std::string& host, int port, int timeoutMs = 5000);

// Removes the proxy variables libcurl reads, so that no proxy from the
// environment comes between a test and its loopback server.
void clearProxyEnvironment();
