#pragma once

#include <cstddef>

// The busy blocks of all heaps of the process (the C runtime's malloc heap
// among them), walked with HeapWalk: exact to the byte, unlike the page
// counts of the working set. Take it while no other thread allocates.
struct HeapInUse {
  size_t bytes = 0;
  // In blocks of at most kSmallBlock bytes, which hold the state that
  // libraries keep for a thread or a call; a large buffer (a compression
  // window) is left out.
  size_t smallBlockBytes = 0;
  static constexpr size_t kSmallBlock = 16 * 1024;
};
HeapInUse heapInUse();
