#include "codecs/gzip_output_block.h"

#include "frame/malloc_block.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

uint64_t grownCapacity(uint64_t old) { return old + old / 10 + kGzipMinimumBuffer; }

}  // namespace

GzipOutputBlock::GzipOutputBlock(uint32_t capacity, uint32_t front, uint32_t spare)
    : capacity_(capacity), front_(front), spare_(spare) {
  if (!allocate(capacity_)) {
    throw std::bad_alloc();
  }
}

bool GzipOutputBlock::allocate(uint64_t capacity) {
  const uint64_t bytes = uint64_t{front_} + capacity + spare_;
  if (bytes > SIZE_MAX) {
    return false;
  }
  void* grown = std::realloc(data_.get(), static_cast<size_t>(bytes));
  if (grown == nullptr) {
    return false;
  }
  static_cast<void>(data_.release());  // realloc has taken the old block over
  data_.reset(static_cast<unsigned char*>(grown));
  allocated_ = capacity;
  return true;
}

void GzipOutputBlock::reserve(uint64_t expected, uint64_t limit) {
  uint64_t capacity = capacity_;
  while (capacity < expected && grownCapacity(capacity) <= limit) {
    capacity = grownCapacity(capacity);
  }
  aim_ = capacity;
  const uint64_t ahead = std::min(aim_, kAheadOfCapacity * capacity_);
  if (ahead > allocated_) {
    allocate(ahead);
  }
}

void GzipOutputBlock::attach(z_stream& stream) const {
  stream.next_out = data_.get() + front_;
  stream.avail_out = capacity_;
}

bool GzipOutputBlock::grow(z_stream& stream, uint64_t limit) {
  const uint32_t used = capacity_ - stream.avail_out;
  const uint64_t larger = grownCapacity(capacity_);
  if (larger > limit || larger > UINT32_MAX) {
    return false;
  }
  if (larger > allocated_) {
    // zlib has filled the capacity: the block may now hold a few times that
    // much, up to the aim. Past the aim it takes the capacity alone, as it
    // does when the heap cannot supply the block ahead.
    const uint64_t ahead = larger <= aim_ ? std::min(aim_, kAheadOfCapacity * capacity_) : 0;
    if (!(ahead > larger && allocate(ahead)) && !allocate(larger)) {
      exhausted_ = uint64_t{front_} + larger + spare_ <= SIZE_MAX;
      return false;
    }
  }
  capacity_ = static_cast<uint32_t>(larger);
  stream.next_out = data_.get() + front_ + used;
  stream.avail_out = capacity_ - used;
  return true;
}

MallocBlock GzipOutputBlock::takeCutTo(size_t size) {
  MallocBlock block = take();
  if (size == 0) {
    return MallocBlock();
  }
  return MallocBlock(static_cast<unsigned char*>(cutToSize(block.release(), size)));
}
