#include "waiting_notice.h"

#include <chrono>
#include <string>

#include "messages.h"
#include "platform.h"
#include "platform_interrupts.h"

namespace {

constexpr auto kNoticeInterval = std::chrono::seconds(10);

}  // namespace

WaitingNotice::WaitingNotice(bool enabled) {
  if (enabled && platform::standardErrorIsTerminal()) {
    thread_ = std::thread([this] { run(); });
  }
}

WaitingNotice::~WaitingNotice() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void WaitingNotice::run() {
  platform::keepInterruptsFromThisThread();
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto next = start + kNoticeInterval; !changed_.wait_until(lock, next, [this] { return done_; });
       next += kNoticeInterval) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    printMessage("waiting for the service (" + std::to_string(waited.count()) + " s)");
  }
}
