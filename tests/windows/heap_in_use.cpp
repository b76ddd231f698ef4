/*
 * Adds up the busy blocks of each process heap, in total and for small blocks alone.
 */
#include "heap_in_use.h"

#include <windows.h>

#include <vector>

HeapInUse heapInUse() {
  // The 16 spare slots leave room for heaps created before the second call, whose count then trims
  // the list.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  HeapInUse use;
  for (HANDLE heap : heaps) {
    const bool locked = HeapLock(heap) != FALSE;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        use.bytes += entry.cbData;
        use.smallBlockBytes += entry.cbData <= HeapInUse::kSmallBlock ? entry.cbData : 0;
      }
    }
    if (locked) {
      HeapUnlock(heap);
    }
  }
  return use;
}
