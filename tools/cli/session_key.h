#pragma once

// The 24-byte session key of one filing. It is wiped when it goes.

#include <cstddef>

struct SessionKey {
  static constexpr size_t kSize = 24;

  SessionKey() = default;
  SessionKey(const SessionKey&) = default;
  SessionKey& operator=(const SessionKey&) = default;
  ~SessionKey() {
    volatile unsigned char* wipe = bytes;
    for (size_t at = 0; at < kSize; ++at) {
      wipe[at] = 0;
    }
  }

  unsigned char bytes[kSize] = {};
};
