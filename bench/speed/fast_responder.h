#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A minimal HTTP server on 127.0.0.1, on a port of its own, for the
// transfers of the threads section: it reads each request whole and answers
// every POST with one prepared answer, so that nothing a service does costs
// in the figure. Each of its threads serves one connection at a time.
class FastResponder {
 public:
  // Throws std::runtime_error when it cannot listen.
  explicit FastResponder(int threads);
  FastResponder(const FastResponder&) = delete;
  FastResponder& operator=(const FastResponder&) = delete;
  ~FastResponder();

  int port() const { return port_; }
  // The body of every answer from now on.
  void setAnswer(const std::string& body);

 private:
  void serveConnections();
  std::shared_ptr<const std::string> response();

  std::uintptr_t listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex responseLock_;
  std::shared_ptr<const std::string> response_;
  std::vector<std::thread> threads_;
};
