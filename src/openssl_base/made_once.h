#pragma once

#include <atomic>

#include "platform/unload.h"

// A process-wide object that is made on first use and then shared by every
// call on every thread, for OpenSSL objects that are costly to make and only
// read afterwards (a parsed certificate, a fetched cipher). A making that
// fails (an exhausted heap) leaves nothing behind, and the next call tries
// again. Two threads that make it at once both succeed; the one that comes
// second releases its own object and takes the other's. The object lives
// until the library is unloaded from a running process, or else as long as
// the process (see platform/unload.h): static destruction does not release
// it, since OpenSSL may already be shut down by then. Declare it static: it
// registers itself for the unloading.
template <typename T>
class MadeOnce {
 public:
  using Make = T* (*)();
  using Release = void (*)(T*);

  constexpr MadeOnce(Make make, Release release) : make_(make), release_(release) {}
  MadeOnce(const MadeOnce&) = delete;
  MadeOnce& operator=(const MadeOnce&) = delete;

  // The shared object, or null when it cannot be made now.
  T* get() {
    T* object = object_.load(std::memory_order_acquire);
    if (object != nullptr) {
      return object;
    }
    T* made = make_();
    if (made == nullptr) {
      return nullptr;
    }
    T* expected = nullptr;
    if (object_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      platform::releaseAtUnload(&MadeOnce::releaseShared, this);
      return made;
    }
    release_(made);
    return expected;
  }

 private:
  static void releaseShared(void* self) {
    MadeOnce* madeOnce = static_cast<MadeOnce*>(self);
    T* object = madeOnce->object_.exchange(nullptr, std::memory_order_acq_rel);
    if (object != nullptr) {
      madeOnce->release_(object);
    }
  }

  Make make_;
  Release release_;
  std::atomic<T*> object_{nullptr};
};
