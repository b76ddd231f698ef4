#pragma once

// What the POSIX platform files share: messages of errno values and whole
// writes to a descriptor.

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {

inline std::string errorText(int number) { return std::strerror(number); }

// Writes all of `bytes`, again after an interrupted write; false with errno
// set when it cannot.
inline bool writeAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    written += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace platform
