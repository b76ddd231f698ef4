#pragma once

#include <atomic>

// A process-wide object that is made on first use and then shared by every
// call on every thread, for OpenSSL objects that are costly to make and only
// read afterwards (a parsed certificate, a fetched cipher). A making that
// fails (an exhausted heap) leaves nothing behind, and the next call tries
// again. Two threads that make it at once both succeed; the one that comes
// second releases its own object and takes the other's. The object lives as
// long as the process: it is never released, since OpenSSL may already be
// shut down when static objects are destroyed.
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
      return made;
    }
    release_(made);
    return expected;
  }

 private:
  Make make_;
  Release release_;
  std::atomic<T*> object_{nullptr};
};
