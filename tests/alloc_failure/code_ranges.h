#pragma once

#include <cstdint>

// Address ranges of machine code, for classifiers that tell allocations
// apart by the return addresses on the stack.
struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool contains(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    return value >= begin && value < end;
  }
  bool found() const { return end != 0; }
};

// The code of the exported function at `function` (empty when unknown).
CodeRange functionRange(const void* function);

// The executable segment of the loaded object that holds `address`.
CodeRange segmentHolding(const void* address);

// True when one of the `count` return addresses lies in `range`.
bool onStack(const CodeRange& range, void* const* frames, int count);
