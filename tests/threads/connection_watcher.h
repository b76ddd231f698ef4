#pragma once

#include <atomic>
#include <string>
#include <thread>

// Listens on host:port and counts every connection made to it, closing each
// at once, until the object goes.
class ConnectionWatcher {
 public:
  ConnectionWatcher(const std::string& host, int port);
  ConnectionWatcher(const ConnectionWatcher&) = delete;
  ConnectionWatcher& operator=(const ConnectionWatcher&) = delete;
  ~ConnectionWatcher();

  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();

  int socket_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};
