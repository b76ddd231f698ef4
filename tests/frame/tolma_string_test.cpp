// Growth, range and truncation rules of TOLMAString.
#include <gtest/gtest.h>

#include <string>

#include "frame/tolma_string.h"

namespace {

TEST(TOLMAString, EmptyStringsHaveNoBlock) {
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    TOLMAString s(text);
    EXPECT_STREQ(s.text(), "");
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 0);
    s.append(nullptr).append("");
    EXPECT_EQ(s.capacity(), 0);
    const TOLMAString copy(s);
    EXPECT_EQ(copy.capacity(), 0);
  }
}

TEST(TOLMAString, GrowthReserves501BytesBeyondTheNeed) {
  TOLMAString s;
  s.append("0123456789");
  EXPECT_EQ(s.capacity(), 10 + 1 + 501);
  // A total need of 510 bytes (text plus NUL) still fits a block of 512 ...
  s.append(std::string(499, 'a').c_str());
  EXPECT_EQ(s.length(), 509);
  EXPECT_EQ(s.capacity(), 512);
  // ... a need of 511 grows it to 511 + 501.
  s.appendChar('b');
  EXPECT_EQ(s.length(), 510);
  EXPECT_EQ(s.capacity(), 1012);
  EXPECT_EQ(std::string(s.text()), "0123456789" + std::string(499, 'a') + "b");
}

TEST(TOLMAString, ReserveRefusesNegativeAndOversizedNeeds) {
  TOLMAString s("abc");
  const int32_t before = s.capacity();
  s.reserve(-5);
  s.reserve(0x7FFFFFFF);
  EXPECT_EQ(s.capacity(), before);
  EXPECT_STREQ(s.text(), "abc");
}

TEST(TOLMAString, CopiesOwnTheirBlocks) {
  TOLMAString original("text");
  TOLMAString copy(original);
  copy.append("!");
  EXPECT_STREQ(original.text(), "text");
  EXPECT_STREQ(copy.text(), "text!");
  EXPECT_NE(original.text(), copy.text());
}

TEST(TOLMAString, AppendRangeTakesBytesUpToTheFirstNul) {
  const char bytes[] = {'a', 'b', '\0', 'c', 'd', 'e'};
  const struct {
    const char* begin;
    const char* end;
    const char* expected;
  } cases[] = {
      {bytes, bytes + 6, "xab"},      // stops at the NUL inside the range
      {bytes, bytes + 2, "xab"},
      {bytes + 3, bytes + 6, "xcde"},
      {bytes, bytes, "x"},            // empty range
      {bytes + 4, bytes + 1, "x"},    // reversed range
      {nullptr, bytes + 1, "x"},
      {bytes, nullptr, "x"},
  };
  for (const auto& c : cases) {
    TOLMAString s("x");
    s.appendRange(c.begin, c.end);
    EXPECT_STREQ(s.text(), c.expected);
    EXPECT_EQ(s.length(), static_cast<int32_t>(std::string(c.expected).size()));
    s.append("z");  // the kept length puts the next piece right behind
    EXPECT_EQ(std::string(s.text()), std::string(c.expected) + "z");
  }
}

TEST(TOLMAString, AppendCharIgnoresNul) {
  TOLMAString s("ab");
  s.appendChar('\0');
  EXPECT_STREQ(s.text(), "ab");
  s.appendChar('\xfc');
  EXPECT_STREQ(s.text(), "ab\xfc");
}

TEST(TOLMAString, TruncateCutsOnlyInsideTheBlock) {
  TOLMAString s("abcdef");
  s.truncate(6);  // at the length: unchanged
  s.truncate(100);  // behind the end but inside the block: unchanged
  EXPECT_STREQ(s.text(), "abcdef");
  s.truncate(s.capacity());  // at the capacity: ignored
  EXPECT_STREQ(s.text(), "abcdef");
  s.truncate(3);
  EXPECT_STREQ(s.text(), "abc");
  EXPECT_EQ(s.length(), 3);
  s.append("X");
  EXPECT_STREQ(s.text(), "abcX");
  const int32_t capacity = s.capacity();
  s.truncate(0);
  EXPECT_STREQ(s.text(), "");
  EXPECT_EQ(s.capacity(), capacity);

  TOLMAString none;
  none.truncate(0);
  EXPECT_EQ(none.capacity(), 0);
}

TEST(TOLMAString, AssignKeepsTheLargerBlock) {
  TOLMAString s(std::string(2000, 'q').c_str());
  const int32_t capacity = s.capacity();
  s.assign("short");
  EXPECT_STREQ(s.text(), "short");
  EXPECT_EQ(s.capacity(), capacity);
  s.assign(nullptr);
  EXPECT_STREQ(s.text(), "");
  EXPECT_EQ(s.capacity(), capacity);
}

}  // namespace
