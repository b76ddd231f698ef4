// The failing allocator (see failing_allocator.h): preloaded in front of the
// C library and, in a sanitizer build, in front of the sanitizer's own
// malloc and operator new, to which it forwards through dlsym(RTLD_NEXT).
// Built without sanitizers, as it runs inside their allocation paths.
#include "failing_allocator.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <type_traits>

#define THREAD_STATE __thread __attribute__((tls_model("initial-exec")))

namespace {

using MallocFunction = void* (*)(size_t);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using NewFunction = void* (*)(size_t);
using AlignedNewFunction = void* (*)(size_t, std::align_val_t);

// Per thread, in static TLS so that reading it never allocates.
THREAD_STATE int tBypass;  // > 0 while forwarding or classifying: nothing is counted
THREAD_STATE int tArmed;
THREAD_STATE int (*tClassify)(const void*);
THREAD_STATE int tFailPhase;
THREAD_STATE unsigned long tFailAt;
THREAD_STATE unsigned long tAttempts[kFailingAllocatorPhases];
THREAD_STATE unsigned long tAfterFailure;
THREAD_STATE int tFailed;
THREAD_STATE size_t tFailedSize;
THREAD_STATE const void* tFailedCaller;
THREAD_STATE size_t tLargestSize;

// Set while dlsym looks up a next function: an allocation it asks for then
// cannot be forwarded yet and is refused (dlsym asks for none when the name
// is found). `free` is left alone: every block comes from the next
// allocator, and wrapping free breaks AddressSanitizer's start-up (it then
// finds no __cxa_throw to forward to).
THREAD_STATE int tResolving;

// A next function, looked up on first use. No function-local static: its
// guard is itself intercepted by ThreadSanitizer, which may not be running
// yet when the first allocation comes.
template <typename Function>
Function next(std::atomic<Function>& slot, const char* name) {
  Function function = slot.load(std::memory_order_acquire);
  if (function == nullptr) {
    ++tResolving;
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    --tResolving;
    slot.store(function, std::memory_order_release);
  }
  return function;
}

std::atomic<MallocFunction> gMalloc;
std::atomic<CallocFunction> gCalloc;
std::atomic<ReallocFunction> gRealloc;
std::atomic<NewFunction> gNew;
std::atomic<NewFunction> gNewArray;
std::atomic<AlignedNewFunction> gAlignedNew;
std::atomic<AlignedNewFunction> gAlignedNewArray;

// True when this allocation is the one to refuse. Counts it when the
// calling thread is armed and not inside the allocator already.
bool refuse(size_t size, const void* caller) {
  if (tArmed == 0 || tBypass > 0) {
    return false;
  }
  int phase = 0;
  if (tClassify != nullptr) {
    ++tBypass;
    phase = tClassify(caller);
    --tBypass;
    if (phase < 0 || phase >= kFailingAllocatorPhases) {
      phase = kFailingAllocatorPhases - 1;
    }
  }
  const unsigned long count = ++tAttempts[phase];
  tLargestSize = size > tLargestSize ? size : tLargestSize;
  if (tFailed != 0) {
    ++tAfterFailure;
    return false;
  }
  if (phase == tFailPhase && count == tFailAt) {
    tFailed = 1;
    tFailedSize = size;
    tFailedCaller = caller;
    return true;
  }
  return false;
}

// Counting is off while the next operator new runs, which may be built on
// malloc (the C++ library's is): one allocation counts once.
class Bypass {
 public:
  Bypass() { ++tBypass; }
  Bypass(const Bypass&) = delete;
  Bypass& operator=(const Bypass&) = delete;
  ~Bypass() { --tBypass; }
};

// The mangled names of the next operators new; size_t is unsigned int ("j")
// on 32-bit targets and unsigned long ("m") on 64-bit ones.
constexpr bool kWideSize = std::is_same<size_t, unsigned long>::value;

NewFunction nextNew() { return next(gNew, kWideSize ? "_Znwm" : "_Znwj"); }
NewFunction nextNewArray() { return next(gNewArray, kWideSize ? "_Znam" : "_Znaj"); }
AlignedNewFunction nextAlignedNew() {
  return next(gAlignedNew, kWideSize ? "_ZnwmSt11align_val_t" : "_ZnwjSt11align_val_t");
}
AlignedNewFunction nextAlignedNewArray() {
  return next(gAlignedNewArray, kWideSize ? "_ZnamSt11align_val_t" : "_ZnajSt11align_val_t");
}

void* newBlock(NewFunction function, size_t size, const void* caller) {
  if (refuse(size, caller)) {
    throw std::bad_alloc();
  }
  const Bypass bypass;
  return function(size);
}

void* alignedNewBlock(AlignedNewFunction function, size_t size, std::align_val_t alignment, const void* caller) {
  if (refuse(size, caller)) {
    throw std::bad_alloc();
  }
  const Bypass bypass;
  return function(size, alignment);
}

void* newBlockOrNull(NewFunction function, size_t size, const void* caller) noexcept {
  try {
    return newBlock(function, size, caller);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void failingAllocatorArm(int phase, unsigned long failAt,
                                                                int (*classify)(const void*)) {
  tClassify = classify;
  tFailPhase = phase;
  tFailAt = failAt;
  for (unsigned long& attempts : tAttempts) {
    attempts = 0;
  }
  tAfterFailure = 0;
  tFailed = 0;
  tFailedSize = 0;
  tFailedCaller = nullptr;
  tLargestSize = 0;
  tArmed = 1;
}

__attribute__((visibility("default"))) FailingAllocatorReport failingAllocatorDisarm(void) {
  tArmed = 0;
  tClassify = nullptr;
  FailingAllocatorReport report{};
  for (int phase = 0; phase < kFailingAllocatorPhases; ++phase) {
    report.attempts[phase] = tAttempts[phase];
  }
  report.afterFailure = tAfterFailure;
  report.failed = tFailed;
  report.failedSize = tFailedSize;
  report.failedCaller = tFailedCaller;
  report.largestSize = tLargestSize;
  return report;
}

// malloc, calloc and realloc end in a tail call of the next allocator, so
// that its stack traces start at the real caller: LeakSanitizer, for one,
// knows the dynamic linker's blocks, which are never freed, by their caller.
// The C allocators call no allocator of ours, so counting can stay on.
__attribute__((visibility("default"))) void* malloc(size_t size) {
  if (tResolving > 0) {
    return nullptr;
  }
  MallocFunction function = next(gMalloc, "malloc");
  if (refuse(size, __builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return function(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  if (tResolving > 0) {
    return nullptr;
  }
  CallocFunction function = next(gCalloc, "calloc");
  if (refuse(count * size, __builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return function(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
  ReallocFunction function = next(gRealloc, "realloc");
  // realloc(block, 0) releases the block: no allocation to refuse.
  if ((block == nullptr || size != 0) && refuse(size, __builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return function(block, size);
}

}  // extern "C"

// The global operator new in all its forms. The delete operators are left to
// the next allocator, which made every block.
#define CALLER __builtin_return_address(0)
__attribute__((visibility("default"))) void* operator new(size_t size) { return newBlock(nextNew(), size, CALLER); }
__attribute__((visibility("default"))) void* operator new[](size_t size) {
  return newBlock(nextNewArray(), size, CALLER);
}
__attribute__((visibility("default"))) void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return newBlockOrNull(nextNew(), size, CALLER);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return newBlockOrNull(nextNewArray(), size, CALLER);
}
__attribute__((visibility("default"))) void* operator new(size_t size, std::align_val_t alignment) {
  return alignedNewBlock(nextAlignedNew(), size, alignment, CALLER);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, std::align_val_t alignment) {
  return alignedNewBlock(nextAlignedNewArray(), size, alignment, CALLER);
}
