#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "frame/malloc_block.h"

// What compression and decompression share: the step diagnostic and the
// output block that zlib writes into.

constexpr uint32_t kGzipMinimumBuffer = 10240;
constexpr int kGzipWindowBits = 31;  // 32 KiB window with the gzip wrapper

// Prints the label of a zlib step that did not return Z_OK.
inline void reportGzipStep(int result, const char* label) {
  if (result != Z_OK) {
    std::printf("%s\n", label);
  }
}

// A malloc'd output block that zlib writes into. Its capacity, the space
// zlib is given, grows by the fixed rule (a tenth plus 10240 bytes) up to a
// limit, each time zlib has filled it. `front` bytes stay free before the
// output and `spare` bytes behind the capacity, for the caller's own use.
// The heap block itself may be allocated ahead of the capacity (reserve), so
// that a text whose size is known in advance is not moved at every growth;
// zlib still sees the same capacities, so its results, and the diagnostics
// that follow from them, stay the same. Growth never throws, so that the
// zlib stream is always ended.
class GzipOutputBlock {
 public:
  // Throws std::bad_alloc when the heap cannot supply the first block.
  GzipOutputBlock(uint32_t capacity, uint32_t front, uint32_t spare);
  GzipOutputBlock(const GzipOutputBlock&) = delete;
  GzipOutputBlock& operator=(const GzipOutputBlock&) = delete;

  // Allocates the block ahead for the first capacity of the growth rule
  // that holds `expected` bytes (not past `limit`), but never for more than
  // kAheadOfCapacity times the capacity zlib has been given so far: before
  // any output, that many times the first capacity; when zlib has filled
  // the block, that many times what it has written, and so on up to the
  // aim. An `expected` that the output never reaches (a gzip trailer that
  // lies) so costs that factor times the first capacity or the real output
  // at most, however large it is. A heap that cannot supply a block ahead
  // changes nothing: growth then goes step by step.
  static constexpr uint64_t kAheadOfCapacity = 5;
  void reserve(uint64_t expected, uint64_t limit);
  void attach(z_stream& stream) const;
  // Grows the capacity and points the stream at the new space behind what
  // was written. False, the block unchanged, when the grown capacity would
  // pass `limit` or the heap cannot supply it (`exhausted` tells which).
  bool grow(z_stream& stream, uint64_t limit);
  bool exhausted() const { return exhausted_; }
  // The block's start; the output begins `front` bytes behind it.
  unsigned char* data() const { return data_.get(); }
  // Hands the block over as it is.
  MallocBlock take() { return std::move(data_); }
  // Hands the block over cut to `size` bytes; null for 0 bytes.
  MallocBlock takeCutTo(size_t size);

 private:
  bool allocate(uint64_t capacity);

  MallocBlock data_;
  uint32_t capacity_;
  uint64_t allocated_ = 0;  // capacity the heap block has room for
  uint64_t aim_ = 0;        // capacity up to which the block is allocated ahead
  uint32_t front_;
  uint32_t spare_;
  bool exhausted_ = false;
};
