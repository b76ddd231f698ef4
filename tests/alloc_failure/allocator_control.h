#pragma once

#include "alloc_failure/failing_allocator.h"

// Makes sure the test program runs with the failing allocator in front of
// every other allocator (runWithPreloadedLibrary). Called first thing in main.
void runWithFailingAllocator(char** argv);

// The allocator's control functions (see failing_allocator.h).
void armAllocator(int phase, unsigned long failAt, int (*classify)(const void* caller) = nullptr);
FailingAllocatorReport disarmAllocator();
