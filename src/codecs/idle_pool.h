#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Objects that are costly to set up (deflate streams), kept idle between
// uses and sized to the recent peak of objects in use at once: as many
// threads as use them at the same time find one idle, whatever threads they
// are, and none is ended and made again while that number holds. A thread
// gets back the object it gave back last when that one is idle, whose
// memory is then still in its processor's cache. The peak is taken over the
// current and the previous period, each at least `periodTakes` takes and
// `periodTime` long (long enough that threads working steadily reach their
// full number at some moment in each), so that when fewer threads use the
// pool the idle objects beyond the new peak are ended within two periods,
// one at each take. Never more than `kMostKept` are kept; a
// fixed table, so that keeping allocates nothing. Safe to use from several
// threads at once; objects are ended by the callers, outside the lock.
template <typename T, std::size_t kMostKept>
class IdlePool {
 public:
  using Owned = std::unique_ptr<T>;

  IdlePool(std::size_t periodTakes, std::chrono::steady_clock::duration periodTime)
      : periodTakes_(std::max<std::size_t>(periodTakes, 1)),
        periodTime_(periodTime),
        periodStart_(std::chrono::steady_clock::now()) {}
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // Counts the caller as a user until its giveBack, and hands it an idle
  // object, or null when none is idle (the caller makes its own). An idle
  // object beyond what the recent peak needs goes into `surplus`, for the
  // caller to end.
  Owned take(Owned* surplus) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++inUse_;
    periodPeak_ = std::max(periodPeak_, inUse_);
    if (++takes_ >= periodTakes_) {
      const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
      if (now - periodStart_ >= periodTime_) {
        takes_ = 0;
        periodStart_ = now;
        previousPeak_ = periodPeak_;
        periodPeak_ = inUse_;
      }
    }
    Owned taken;
    if (count_ > 0) {
      // The newest idle object of this thread, else the newest of all.
      const std::thread::id self = std::this_thread::get_id();
      std::size_t pick = count_ - 1;
      for (std::size_t i = count_; i-- > 0;) {
        if (idle_[i].giver == self) {
          pick = i;
          break;
        }
      }
      std::swap(idle_[pick], idle_[count_ - 1]);
      taken = std::move(idle_[--count_].object);
    }
    if (count_ > 0 && count_ + inUse_ > limit()) {
      *surplus = std::move(idle_[--count_].object);
    }
    return taken;
  }

  // Ends the caller's use. `object` (null when the caller has none to give
  // back) is kept while the objects in use and idle stay within the recent
  // peak; otherwise it is handed back for the caller to end.
  Owned giveBack(Owned object) {
    std::lock_guard<std::mutex> lock(mutex_);
    --inUse_;
    if (object != nullptr && count_ < kMostKept && count_ + inUse_ < limit()) {
      idle_[count_++] = Idle{std::move(object), std::this_thread::get_id()};
    }
    return object;
  }

  struct Counts {
    std::size_t inUse;
    std::size_t idle;
    std::size_t limit;
  };
  Counts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Counts{inUse_, count_, limit()};
  }

 private:
  std::size_t limit() const { return std::min(std::max(previousPeak_, periodPeak_), kMostKept); }

  struct Idle {
    Owned object;
    std::thread::id giver;
  };

  const std::size_t periodTakes_;
  const std::chrono::steady_clock::duration periodTime_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point periodStart_;
  std::array<Idle, kMostKept> idle_;
  std::size_t count_ = 0;
  std::size_t inUse_ = 0;
  std::size_t periodPeak_ = 0;
  std::size_t previousPeak_ = 0;
  std::size_t takes_ = 0;
};
