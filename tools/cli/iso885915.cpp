#include "iso885915.h"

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

}  // namespace

char32_t iso885915CodePoint(unsigned char byte) {
  for (const Difference& difference : kIso885915Differences) {
    if (difference.byte == byte) {
      return difference.codePoint;
    }
  }
  return byte;
}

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
