#pragma once

#include "alloc_failure/failing_allocator.h"

// Makes sure the test program runs with the failing allocator in front of
// every other allocator. Called first thing in main: when the allocator is
// not loaded, runs the program again (same arguments) with it in
// LD_PRELOAD and, for AddressSanitizer, verify_asan_link_order=0 added to
// ASAN_OPTIONS, since the preloaded library then comes before the sanitizer
// runtime. Once it is loaded, takes it out of LD_PRELOAD again, so that the
// programs the tests start (the clearing service) run without it.
void runWithFailingAllocator(char** argv);

// The allocator's control functions (see failing_allocator.h).
void armAllocator(int phase, unsigned long failAt, int (*classify)(const void* caller) = nullptr);
FailingAllocatorReport disarmAllocator();
