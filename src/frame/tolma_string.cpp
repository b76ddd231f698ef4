#include "frame/tolma_string.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {
constexpr int32_t kGrowthReserve = 501;
const char kEmptyText[] = "";
}  // namespace

TOLMAString::TOLMAString(const char* text) { assign(text); }

TOLMAString::TOLMAString(const TOLMAString& other) : secret_(other.secret_) { assign(other.text()); }

TOLMAString& TOLMAString::operator=(const TOLMAString& other) {
  if (this != &other) {
    secret_ = secret_ || other.secret_;
    assign(other.text());
  }
  return *this;
}

TOLMAString::TOLMAString(TOLMAString&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), length_(other.length_), secret_(other.secret_) {
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.length_ = 0;
}

TOLMAString& TOLMAString::operator=(TOLMAString&& other) noexcept {
  if (this != &other) {
    releaseBlock();
    data_ = other.data_;
    capacity_ = other.capacity_;
    length_ = other.length_;
    secret_ = secret_ || other.secret_;
    other.data_ = nullptr;
    other.capacity_ = 0;
    other.length_ = 0;
  }
  return *this;
}

TOLMAString::~TOLMAString() { releaseBlock(); }

void TOLMAString::releaseBlock() {
  if (data_ != nullptr) {
    if (capacity_ > 0) {
      data_[0] = '\0';
    }
    forget(0);
    std::free(data_);
    data_ = nullptr;
  }
  capacity_ = 0;
  length_ = 0;
}

void TOLMAString::forget(int32_t position) {
  if (secret_ && data_ != nullptr && position < capacity_) {
    OPENSSL_cleanse(data_ + position, static_cast<size_t>(capacity_ - position));
  }
}

void TOLMAString::moveToNewBlock(int32_t capacity) {
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  if (block == nullptr) {
    return;
  }
  std::memcpy(block, data_, static_cast<size_t>(length_) + 1);
  forget(0);
  std::free(data_);
  data_ = block;
  capacity_ = capacity;
}

const char* TOLMAString::text() const { return data_ != nullptr ? data_ : kEmptyText; }

bool TOLMAString::growthRefused(int64_t needed) const { return needed < 0 || needed > kMostBytes; }

void TOLMAString::reserve(int32_t needed) {
  if (static_cast<int64_t>(needed) + 1 < capacity_) {
    return;
  }
  if (growthRefused(needed)) {
    return;
  }
  const int32_t newCapacity = needed + kGrowthReserve;
  // realloc may leave the text behind in the block it frees.
  if (secret_ && data_ != nullptr) {
    moveToNewBlock(newCapacity);
    return;
  }
  const bool hadBlock = data_ != nullptr;
  void* grown = std::realloc(data_, static_cast<size_t>(newCapacity));
  if (grown == nullptr) {
    return;
  }
  data_ = static_cast<char*>(grown);
  capacity_ = newCapacity;
  if (!hadBlock) {
    data_[0] = '\0';
  }
}

void TOLMAString::makeRoomFor(int32_t count) {
  const int64_t needed = static_cast<int64_t>(length_) + count + 1;
  if (growthRefused(needed)) {
    throw std::bad_alloc();
  }
  reserve(static_cast<int32_t>(needed));
  if (data_ == nullptr || needed > capacity_) {
    throw std::bad_alloc();
  }
}

void TOLMAString::appendBytes(const char* bytes, int32_t count) {
  makeRoomFor(count);
  std::memcpy(data_ + length_, bytes, static_cast<size_t>(count));
  length_ += count;
  data_[length_] = '\0';
}

TOLMAString& TOLMAString::assign(const char* text) {
  if (data_ != nullptr) {
    forget(0);
    data_[0] = '\0';
  }
  length_ = 0;
  return append(text);
}

TOLMAString& TOLMAString::append(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return *this;
  }
  const size_t count = std::strlen(text);
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::bad_alloc();
  }
  appendBytes(text, static_cast<int32_t>(count));
  return *this;
}

TOLMAString& TOLMAString::appendRange(const char* begin, const char* end) {
  if (begin == nullptr || end == nullptr || reinterpret_cast<uintptr_t>(begin) >= reinterpret_cast<uintptr_t>(end)) {
    return *this;
  }
  const uintptr_t span = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(begin);
  if (span > static_cast<uintptr_t>(std::numeric_limits<int32_t>::max())) {
    throw std::bad_alloc();
  }
  const int32_t n = static_cast<int32_t>(span);
  const int32_t before = length_;
  makeRoomFor(n);
  // A NUL inside the range ends what is taken of it.
  const void* nul = std::memchr(begin, '\0', static_cast<size_t>(n));
  const int32_t taken = nul != nullptr ? static_cast<int32_t>(static_cast<const char*>(nul) - begin) : n;
  std::memcpy(data_ + before, begin, static_cast<size_t>(taken));
  length_ = before + taken;
  data_[length_] = '\0';
  data_[before + n] = '\0';
  return *this;
}

TOLMAString& TOLMAString::appendChar(char byte) {
  if (byte == '\0') {
    return *this;
  }
  appendBytes(&byte, 1);
  return *this;
}

void TOLMAString::truncate(int32_t position) {
  if (position < 0 || position >= capacity_) {
    return;
  }
  if (position < length_) {
    forget(position);
    length_ = position;
  }
  data_[position] = '\0';
}

void TOLMAString::adopt(char* block, int32_t capacity) {
  if (block != nullptr && block == data_) {
    return;
  }
  releaseBlock();
  if (block == nullptr) {
    return;
  }
  if (capacity <= 0) {
    std::free(block);
    return;
  }
  data_ = block;
  capacity_ = capacity;
  const void* nul = std::memchr(data_, '\0', static_cast<size_t>(capacity_));
  if (nul == nullptr) {
    data_[capacity_ - 1] = '\0';
    nul = data_ + capacity_ - 1;
  }
  length_ = static_cast<int32_t>(static_cast<const char*>(nul) - data_);
}

char* TOLMAString::takeBlock() {
  char* block = data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  return block;
}
