#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Listens on `port` of each of `hosts` (loopback addresses) and counts the
// connections made to them; each is closed as soon as it is accepted.
class LoopbackListener {
 public:
  LoopbackListener(const std::vector<std::string>& hosts, int port);
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();

  std::vector<uintptr_t> sockets_;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
