#pragma once

// What the Windows platform files share: system messages and names
// compared the way Windows compares them.

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

namespace platform {

// The system's text for an error code, without its final full stop.
inline std::string systemMessage(DWORD code) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

inline bool equalsIgnoringCase(const std::string& one, const char* other) {
  const size_t length = std::strlen(other);
  if (one.size() != length) {
    return false;
  }
  for (size_t at = 0; at < length; ++at) {
    if (std::tolower(static_cast<unsigned char>(one[at])) != std::tolower(static_cast<unsigned char>(other[at]))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
