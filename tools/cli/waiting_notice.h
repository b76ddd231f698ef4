#pragma once

// While the tool waits on the service, a line on standard error about
// every ten seconds says how long it has waited, so that a stalled server
// does not look like a hung tool. Only on a terminal.

#include <condition_variable>
#include <mutex>
#include <thread>

class WaitingNotice {
 public:
  // Starts the notices when `enabled` and standard error is a terminal.
  explicit WaitingNotice(bool enabled);
  WaitingNotice(const WaitingNotice&) = delete;
  WaitingNotice& operator=(const WaitingNotice&) = delete;
  // Stops them at once.
  ~WaitingNotice();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};
