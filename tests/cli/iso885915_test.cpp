// The ISO-8859-15 mapping: the eight places where it differs from Latin-1,
// both ways, and every other byte as itself.
#include <gtest/gtest.h>

#include "iso885915.h"

namespace {

struct Difference {
  unsigned char byte;
  char32_t codePoint;  // in ISO-8859-15
};
const Difference kDifferences[] = {
    {0xA4, U'\u20AC'}, {0xA6, U'\u0160'}, {0xA8, U'\u0161'}, {0xB4, U'\u017D'},
    {0xB8, U'\u017E'}, {0xBC, U'\u0152'}, {0xBD, U'\u0153'}, {0xBE, U'\u0178'},
};

TEST(Iso885915, TheEightDifferencesGoBothWaysAndTheirLatin1CharactersHaveNoByte) {
  for (const Difference& difference : kDifferences) {
    SCOPED_TRACE(static_cast<int>(difference.byte));
    EXPECT_EQ(iso885915CodePoint(difference.byte), difference.codePoint);
    unsigned char byte = 0;
    ASSERT_TRUE(iso885915Byte(difference.codePoint, &byte));
    EXPECT_EQ(byte, difference.byte);
    EXPECT_FALSE(iso885915Byte(difference.byte, &byte)) << "the Latin-1 character at that place";
  }
}

TEST(Iso885915, EveryOtherByteIsItsOwnCodePointAndComesBack) {
  for (unsigned value = 0; value <= 0xFF; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const char32_t codePoint = iso885915CodePoint(byte);
    bool differs = false;
    for (const Difference& difference : kDifferences) {
      differs = differs || difference.byte == byte;
    }
    if (!differs) {
      EXPECT_EQ(codePoint, static_cast<char32_t>(value));
    }
    unsigned char back = 0;
    ASSERT_TRUE(iso885915Byte(codePoint, &back)) << value;
    EXPECT_EQ(back, byte);
  }
}

TEST(Iso885915, CodePointsBeyondItHaveNoByte) {
  for (const char32_t codePoint : {U'\u0100', U'\u20AB', U'\u2122', U'\uFFFD', U'\U0010FFFF'}) {
    unsigned char byte = 0x55;
    EXPECT_FALSE(iso885915Byte(codePoint, &byte)) << static_cast<unsigned>(codePoint);
  }
}

}  // namespace
