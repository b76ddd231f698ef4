#pragma once

#include <cstddef>

// The control interface of the failing allocator, a library preloaded into
// the test program (LD_PRELOAD) that stands in front of malloc, calloc,
// realloc and the global operator new. It counts only the allocations of
// the thread that armed it, and only while armed; every other allocation
// passes straight through to the next allocator (the C library's, or the
// sanitizer's in an ASan build). The test program is not linked against it
// and finds these functions at run time (failing_allocator_control.h).
extern "C" {

// Allocations can be counted in phases of a call, told apart by a
// classifier of the test's own (for example "inside key generation").
constexpr int kFailingAllocatorPhases = 8;

// What one armed stretch saw.
struct FailingAllocatorReport {
  unsigned long attempts[kFailingAllocatorPhases];  // counted per phase, the refused one included
  unsigned long afterFailure;                       // counted after the refused one
  int failed;                                       // 1 when the chosen allocation was refused
  size_t failedSize;                                // the size it asked for
  const void* failedCaller;                         // the address it was called from
  size_t largestSize;                               // the most that one counted allocation asked for
};

// Starts counting in the calling thread. The `failAt`-th allocation of
// `phase` from now (1 for the first) is refused, once; 0 refuses none.
// Without a classifier every allocation is of phase 0; with one, it is
// called for every counted allocation with the address the allocation was
// called from, with counting switched off while it runs, and its result
// (0 to kFailingAllocatorPhases - 1) is the phase.
void failingAllocatorArm(int phase, unsigned long failAt, int (*classify)(const void* caller));

// Stops counting in the calling thread and reports the stretch.
FailingAllocatorReport failingAllocatorDisarm(void);
}
