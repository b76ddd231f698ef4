// UTF-8 sequences as Unicode defines them, and the maximal subpart that one
// U+FFFD replaces when a sequence is ill-formed.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

TEST(Utf8, SequencesAreReadWithTheirLengthOrTheirMaximalSubpart) {
  struct Case {
    const char* why;
    std::string bytes;
    bool valid;
    char32_t codePoint;
    size_t length;
  };
  const Case cases[] = {
      {"ASCII", "A\xC3", true, U'A', 1},
      {"two bytes", "\xC3\xA4x", true, U'\u00E4', 2},
      {"three bytes", "\xE2\x82\xAC", true, U'\u20AC', 3},
      {"four bytes", "\xF0\x9F\x98\x80", true, U'\U0001F600', 4},
      {"the last code point", "\xF4\x8F\xBF\xBF", true, U'\U0010FFFF', 4},
      {"the first three-byte value", "\xE0\xA0\x80", true, U'\u0800', 3},
      {"a continuation byte alone", "\x80", false, 0, 1},
      {"an overlong two-byte form", "\xC0\xAF", false, 0, 1},
      {"an overlong two-byte form of 0x7F", "\xC1\xBF", false, 0, 1},
      {"an overlong three-byte form", "\xE0\x80\xAF", false, 0, 1},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", false, 0, 1},
      {"a surrogate", "\xED\xA0\x80", false, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1},
      {"no lead byte beyond F4", "\xF5\x80\x80\x80", false, 0, 1},
      {"cut off at the end", "\xE2\x82", false, 0, 2},
      {"cut off by ASCII", "\xE2\202A", false, 0, 2},
      {"four bytes cut off after three", "\xF0\x9F\x98 ", false, 0, 3},
      {"ISO-8859-15 text", "K\374hn", true, U'K', 1},
  };
  for (const Case& sequence : cases) {
    SCOPED_TRACE(sequence.why);
    const Utf8Sequence read = readUtf8Sequence(sequence.bytes, 0);
    EXPECT_EQ(read.valid, sequence.valid);
    EXPECT_EQ(read.length, sequence.length);
    if (sequence.valid) {
      EXPECT_EQ(read.codePoint, sequence.codePoint);
    }
  }
}

TEST(Utf8, WrittenCodePointsReadBackAtEveryLengthBoundary) {
  for (const char32_t codePoint :
       {U'\0', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string bytes;
    appendUtf8(codePoint, &bytes);
    const Utf8Sequence read = readUtf8Sequence(bytes, 0);
    EXPECT_TRUE(read.valid) << static_cast<unsigned>(codePoint);
    EXPECT_EQ(read.codePoint, codePoint);
    EXPECT_EQ(read.length, bytes.size());
  }
}

}  // namespace
