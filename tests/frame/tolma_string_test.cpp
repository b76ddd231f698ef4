// Growth, range and truncation rules of TOLMAString.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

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
      {bytes, bytes + 6, "xab"},  // stops at the NUL inside the range
      {bytes, bytes + 2, "xab"},   {bytes + 3, bytes + 6, "xcde"}, {bytes, bytes, "x"},  // empty range
      {bytes + 4, bytes + 1, "x"},                                                       // reversed range
      {nullptr, bytes + 1, "x"},   {bytes, nullptr, "x"},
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
  s.truncate(6);    // at the length: unchanged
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

TEST(TOLMAString, MovingHandsTheBlockOver) {
  TOLMAString original("moved text");
  const char* block = original.text();
  TOLMAString moved(std::move(original));
  EXPECT_EQ(moved.text(), block);
  EXPECT_EQ(moved.length(), 10);
  EXPECT_STREQ(original.text(), "");  // NOLINT(bugprone-use-after-move): the rule under test
  EXPECT_EQ(original.capacity(), 0);
  EXPECT_EQ(original.length(), 0);

  TOLMAString target(std::string(2000, 'q').c_str());
  target = std::move(moved);
  EXPECT_EQ(target.text(), block);
  EXPECT_EQ(target.length(), 10);
  EXPECT_EQ(moved.capacity(), 0);
  // Both stay usable.
  moved.append("again");
  target.append("!");
  EXPECT_STREQ(moved.text(), "again");
  EXPECT_STREQ(target.text(), "moved text!");
}

// A malloc'd block holding `text` and its NUL in `capacity` bytes.
char* mallocBlock(const char* text, size_t capacity) {
  char* block = static_cast<char*>(std::malloc(capacity));
  std::memset(block, 'x', capacity);
  std::memcpy(block, text, std::strlen(text) + 1);
  return block;
}

TEST(TOLMAString, AdoptTakesTheBlockAndItsCapacity) {
  const struct {
    const char* text;
    size_t capacity;
    int32_t expectedLength;
  } cases[] = {
      {"abc", 4, 3},    // exactly the text and its NUL
      {"abc", 100, 3},  // room to spare: the text ends at the first NUL
      {"", 1, 0},
  };
  for (const auto& c : cases) {
    TOLMAString s("replaced");
    char* block = mallocBlock(c.text, c.capacity);
    s.adopt(block, static_cast<int32_t>(c.capacity));
    EXPECT_EQ(s.text(), block);
    EXPECT_STREQ(s.text(), c.text);
    EXPECT_EQ(s.length(), c.expectedLength);
    EXPECT_EQ(s.capacity(), static_cast<int32_t>(c.capacity));
  }

  // Growth follows the usual rule from the adopted capacity: a total need
  // of 4 bytes (text plus NUL) still fits a block of 6, a need of 5 grows
  // it to 5 + 501.
  TOLMAString s;
  s.adopt(mallocBlock("ab", 6), 6);
  const char* block = s.text();
  s.appendChar('c');
  EXPECT_EQ(s.text(), block);
  EXPECT_EQ(s.capacity(), 6);
  s.appendChar('d');
  EXPECT_EQ(s.capacity(), 5 + 501);
  EXPECT_STREQ(s.text(), "abcd");
}

TEST(TOLMAString, AdoptEdgeCases) {
  // No NUL in the block: the last byte becomes the end of the text.
  TOLMAString unterminated;
  char* block = static_cast<char*>(std::malloc(4));
  std::memcpy(block, "wxyz", 4);
  unterminated.adopt(block, 4);
  EXPECT_STREQ(unterminated.text(), "wxy");
  EXPECT_EQ(unterminated.length(), 3);

  // A null block or a capacity below 1 leaves the string empty (the block
  // is freed: ASan reports it otherwise).
  TOLMAString s("before");
  s.adopt(nullptr, 10);
  EXPECT_STREQ(s.text(), "");
  EXPECT_EQ(s.capacity(), 0);
  s.assign("before");
  s.adopt(mallocBlock("x", 2), 0);
  EXPECT_STREQ(s.text(), "");
  EXPECT_EQ(s.capacity(), 0);

  // Its own block: nothing changes.
  s.assign("own");
  const int32_t capacity = s.capacity();
  s.adopt(const_cast<char*>(s.text()), capacity);
  EXPECT_STREQ(s.text(), "own");
  EXPECT_EQ(s.capacity(), capacity);
}

// The bytes of the block behind the text's NUL.
std::string behindText(const TOLMAString& s) {
  return std::string(s.text() + s.length() + 1, static_cast<size_t>(s.capacity() - s.length() - 1));
}

TEST(TOLMAString, SecretStringsWipeTheTextTheyDropFromTheirBlock) {
  const struct {
    const char* what;
    void (*drop)(TOLMAString&);
  } drops[] = {
      {"assign of a shorter text", [](TOLMAString& s) { s.assign("ab"); }},
      {"assign of the empty text", [](TOLMAString& s) { s.assign(""); }},
      {"truncate", [](TOLMAString& s) { s.truncate(2); }},
  };
  for (const auto& drop : drops) {
    for (const Secrecy secrecy : {Secrecy::kPlain, Secrecy::kSecret}) {
      TOLMAString s(secrecy);
      s.assign("Kennwort-7Hq2Zx9Lp");
      const char* block = s.text();
      drop.drop(s);
      EXPECT_EQ(s.text(), block) << drop.what;  // the block is kept either way
      // An ordinary string leaves the rest where it was.
      EXPECT_EQ(behindText(s).find("7Hq2Zx9Lp") != std::string::npos, secrecy == Secrecy::kPlain) << drop.what;
    }
  }
}

TEST(TOLMAString, SecretStringsGrowByTheSameRule) {
  TOLMAString s(Secrecy::kSecret);
  s.append("0123456789");
  EXPECT_EQ(s.capacity(), 10 + 1 + 501);
  s.append(std::string(500, 'a').c_str());
  EXPECT_EQ(s.capacity(), 510 + 1 + 501);
  EXPECT_EQ(std::string(s.text()), "0123456789" + std::string(500, 'a'));
  EXPECT_EQ(s.length(), 510);
}

TEST(TOLMAString, SecrecyGoesWithEveryCopyAndMove) {
  const TOLMAString secret = [] {
    TOLMAString s(Secrecy::kSecret);
    s.assign("geheim");
    return s;
  }();
  EXPECT_TRUE(secret.secret());
  EXPECT_TRUE(TOLMAString(secret).secret());
  TOLMAString copied("plain");
  copied = secret;
  EXPECT_TRUE(copied.secret());
  TOLMAString moved(std::move(copied));
  EXPECT_TRUE(moved.secret());
  TOLMAString target("plain");
  target = std::move(moved);
  EXPECT_TRUE(target.secret());
  // A secret string stays one, whatever it is given.
  target = TOLMAString("plain");
  EXPECT_TRUE(target.secret());
  EXPECT_STREQ(target.text(), "plain");
  EXPECT_FALSE(TOLMAString("plain").secret());
}

}  // namespace
