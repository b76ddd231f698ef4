// Reads a fuzz input front to back as the decisions and texts of a target.
// Past the end every byte reads as 0 and every text as empty, so any input
// decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // The bytes up to the next NUL, which is consumed too, or to the end.
  std::string text() {
    std::string out;
    while (at_ < size_ && data_[at_] != 0) out += static_cast<char>(data_[at_++]);
    if (at_ < size_) ++at_;
    return out;
  }

  // The next `count` bytes, NULs included; fewer at the end.
  std::string bytes(size_t count) {
    const size_t taken = count < size_ - at_ ? count : size_ - at_;
    std::string out(reinterpret_cast<const char*>(data_ + at_), taken);
    at_ += taken;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
