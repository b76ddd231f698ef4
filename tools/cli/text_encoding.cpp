#include "text_encoding.h"

#include <cstdio>

#include "platform.h"
#include "tool_errors.h"

namespace {

// The eight places where ISO-8859-15 differs from Latin-1.
struct Difference {
  unsigned char byte;
  char32_t codePoint;
};
constexpr Difference kIso885915Differences[] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

char32_t iso885915CodePoint(unsigned char byte) {
  for (const Difference& difference : kIso885915Differences) {
    if (difference.byte == byte) {
      return difference.codePoint;
    }
  }
  return byte;
}

// The ISO-8859-15 byte of a code point; false when there is none.
bool iso885915Byte(char32_t codePoint, unsigned char* byte) {
  for (const Difference& difference : kIso885915Differences) {
    if (difference.codePoint == codePoint) {
      *byte = difference.byte;
      return true;
    }
    if (difference.byte == codePoint) {
      return false;  // a Latin-1 character that ISO-8859-15 replaced
    }
  }
  if (codePoint > 0xFF) {
    return false;
  }
  *byte = static_cast<unsigned char>(codePoint);
  return true;
}

std::string codePointName(char32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

}  // namespace

std::string argumentToIso885915(const std::string& value, const std::string& option) {
  std::u32string codePoints;
  size_t badOffset = 0;
  if (!platform::decodeTerminalText(value, &codePoints, &badOffset)) {
    throw UsageError("the value of " + option + " is not valid text in the terminal's character set (byte " +
                     std::to_string(badOffset + 1) + ")");
  }
  std::string converted;
  converted.reserve(codePoints.size());
  for (const char32_t codePoint : codePoints) {
    unsigned char byte = 0;
    if (!iso885915Byte(codePoint, &byte)) {
      throw UsageError("the value of " + option + " holds the character " + codePointName(codePoint) +
                       ", which ISO-8859-15 cannot represent");
    }
    if (byte == 0) {
      throw UsageError("the value of " + option + " holds a NUL character");
    }
    converted.push_back(static_cast<char>(byte));
  }
  return converted;
}

std::string latin1ToTerminal(const std::string& text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  for (const char byte : text) {
    codePoints.push_back(static_cast<unsigned char>(byte));
  }
  return platform::encodeTerminalText(codePoints);
}

std::string iso885915ToTerminal(const std::string& text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  for (const char byte : text) {
    codePoints.push_back(iso885915CodePoint(static_cast<unsigned char>(byte)));
  }
  return platform::encodeTerminalText(codePoints);
}
