#include "coding/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t kMinimumBuffer = 10240;
constexpr int kGzipWindowBits = 31;  // 32 KiB window with the gzip wrapper
// The largest block a TOLMAString grows to for a text: what its growth
// rule still accepts.
constexpr uint32_t kLargestStringBlock = INT32_MAX - 501;

// Prints the label of a zlib step that did not return Z_OK.
void reportStep(int result, const char* label) {
  if (result != Z_OK) {
    std::printf("%s\n", label);
  }
}

uint64_t grownCapacity(uint32_t old) { return uint64_t{old} + old / 10 + kMinimumBuffer; }

// A malloc'd output block that zlib writes into and that grows by the fixed
// rule up to a limit; `spare` extra bytes stay allocated behind the capacity.
// Growth never throws, so that the zlib stream is always ended.
class OutputBlock {
 public:
  OutputBlock(uint32_t capacity, uint32_t spare) : capacity_(capacity), spare_(spare) {
    data_ = static_cast<unsigned char*>(std::malloc(size_t{capacity_} + spare_));
    if (data_ == nullptr) {
      throw std::bad_alloc();
    }
  }
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;
  ~OutputBlock() { std::free(data_); }

  void attach(z_stream& stream) const {
    stream.next_out = data_;
    stream.avail_out = capacity_;
  }
  // Grows the block and points the stream at the new space behind `used`.
  // False, the block unchanged, when the grown capacity would pass `limit`
  // or the heap cannot supply it (`exhausted` tells which).
  bool grow(z_stream& stream, uint64_t limit) {
    const uint32_t used = capacity_ - stream.avail_out;
    const uint64_t larger = grownCapacity(capacity_);
    if (larger > limit || larger + spare_ > SIZE_MAX) {
      return false;
    }
    void* grown = std::realloc(data_, static_cast<size_t>(larger + spare_));
    if (grown == nullptr) {
      exhausted_ = true;
      return false;
    }
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = static_cast<uint32_t>(larger);
    stream.next_out = data_ + used;
    stream.avail_out = capacity_ - used;
    return true;
  }
  bool exhausted() const { return exhausted_; }
  unsigned char* data() const { return data_; }
  // Hands the block over, cut to `size` bytes; null for 0 bytes.
  unsigned char* release(uint32_t size) {
    unsigned char* block = data_;
    data_ = nullptr;
    if (size == 0) {
      std::free(block);
      return nullptr;
    }
    void* shrunk = std::realloc(block, size);
    return shrunk != nullptr ? static_cast<unsigned char*>(shrunk) : block;
  }

 private:
  unsigned char* data_;
  uint32_t capacity_;
  uint32_t spare_;
  bool exhausted_ = false;
};

}  // namespace

int gzipCompress(const void* data, uint32_t length, unsigned char** block, uint32_t* size) {
  *block = nullptr;
  *size = 0;
  OutputBlock output(std::max(length, kMinimumBuffer), 0);
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return 0;
  }
  // No name, comment or time, and operating system 255 (unknown) whatever
  // the platform, so that every build writes the same header.
  gz_header header{};
  header.os = 255;
  deflateSetHeader(&stream, &header);
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = length;
  output.attach(stream);

  bool grown = true;
  while (stream.avail_in > 0 && grown) {
    const int result = deflate(&stream, Z_NO_FLUSH);
    reportStep(result, "deflate");
    if (result != Z_OK && result != Z_BUF_ERROR) {
      break;
    }
    if (stream.avail_out == 0) {
      grown = output.grow(stream, UINT32_MAX);
    }
  }
  int result = grown ? deflate(&stream, Z_FINISH) : Z_BUF_ERROR;
  while (grown && result != Z_STREAM_END) {
    if (result != Z_OK && result != Z_BUF_ERROR) {
      reportStep(result, "deflate");
      break;
    }
    if (stream.avail_out == 0) {
      grown = output.grow(stream, UINT32_MAX);
    }
    reportStep(result, "deflate");
    result = grown ? deflate(&stream, Z_FINISH) : result;
  }
  const uLong produced = stream.total_out;
  reportStep(deflateEnd(&stream), "deflateEnd");
  if (output.exhausted()) {
    throw std::bad_alloc();
  }
  if (!grown) {
    // A member that does not fit 32 bits is no member at all.
    return 0;
  }

  *size = static_cast<uint32_t>(produced);
  *block = output.release(*size);
  return 0;
}

TOLMAString gunzipToString(const void* data, uint32_t length, bool* intact, uint32_t largestText) {
  if (intact != nullptr) {
    *intact = false;
  }
  const uint32_t doubled = length * 2u;  // taken as an unsigned 32-bit value on purpose
  OutputBlock output(std::max(doubled, kMinimumBuffer), 1);
  z_stream stream{};
  const int ready = inflateInit2(&stream, kGzipWindowBits);
  if (ready == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if (ready != Z_OK) {
    return TOLMAString();
  }
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream.avail_in = length;
  output.attach(stream);

  int result = inflate(&stream, Z_FINISH);
  while (result != Z_STREAM_END) {
    // Under Z_FINISH a full output buffer is reported as Z_BUF_ERROR; that
    // one calls for growth. Any other error, or a buffer error with space
    // left (the input ended early), ends the loop.
    const bool outputFull = stream.avail_out == 0;
    reportStep(result, "inflate");
    if (!outputFull || (result != Z_OK && result != Z_BUF_ERROR)) {
      break;
    }
    if (!output.grow(stream, largestText)) {
      break;
    }
    result = inflate(&stream, Z_FINISH);
  }
  if (intact != nullptr) {
    *intact = result == Z_STREAM_END;
  }
  const uLong produced = stream.total_out;
  reportStep(inflateEnd(&stream), "inflateEnd");
  // zlib's own state and window count as the heap too.
  if (output.exhausted() || result == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if (result != Z_STREAM_END) {
    // No text from a member that did not end: its partial text is thrown
    // away by every caller, and copying it would double the cost of a
    // member that unpacks to gigabytes.
    return TOLMAString();
  }

  // The string takes the block over instead of copying it; its text ends
  // at the first NUL, which adopt finds.
  if (uint64_t{produced} + 1 > kLargestStringBlock) {
    throw std::bad_alloc();  // more than a TOLMAString can hold
  }
  output.data()[produced] = '\0';
  const int32_t blockSize = static_cast<int32_t>(produced + 1);
  TOLMAString text;
  text.adopt(reinterpret_cast<char*>(output.release(static_cast<uint32_t>(blockSize))), blockSize);
  return text;
}
