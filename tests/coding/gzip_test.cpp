// gzip member form, growth on both sides, and what decompression does with
// damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "codecs/gzip.h"
#include "support/files.h"

namespace {

std::vector<unsigned char> compress(const std::string& text) {
  MallocBlock block;
  uint32_t size = 12345;
  EXPECT_EQ(gzipCompress(text.data(), static_cast<uint32_t>(text.size()), &block, &size), 0);
  return std::vector<unsigned char>(block.get(), block.get() + size);
}

std::string gunzip(const std::vector<unsigned char>& member, bool* intact = nullptr) {
  return gunzipToString(member.data(), static_cast<uint32_t>(member.size()), intact).text();
}

// Bytes 1..255 with no pattern: deflate cannot shrink them.
std::string incompressible(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(1 + random() % 255);
  }
  return bytes;
}

TEST(Gzip, EmptyInputGivesTheTwentyByteMember) {
  const std::vector<unsigned char> expected = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff,
                                               0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(compress(""), expected);
}

TEST(Gzip, HeaderAndTrailerOfAMember) {
  const std::vector<unsigned char> member = compress("abc");
  ASSERT_GT(member.size(), 18u);
  const std::vector<unsigned char> header(member.begin(), member.begin() + 10);
  EXPECT_EQ(header, (std::vector<unsigned char>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff}));
  // CRC-32 of "abc" and the length 3, little-endian.
  const std::vector<unsigned char> trailer(member.end() - 8, member.end());
  EXPECT_EQ(trailer, (std::vector<unsigned char>{0xc2, 0x41, 0x24, 0x35, 3, 0, 0, 0}));
}

TEST(Gzip, RoundTripsAndGrowsOnBothSides) {
  const std::string cases[] = {
      "x",
      incompressible(100000),     // output outgrows the first block when compressing
      std::string(3000000, 'a'),  // the text outgrows twice the member when decompressing
      "Zeile mit Umlaut \xfc und <Tags>",
  };
  for (const std::string& text : cases) {
    bool intact = false;
    EXPECT_EQ(gunzip(compress(text), &intact), text) << text.size();
    EXPECT_TRUE(intact);
  }
}

// A member made by a fresh zlib stream with the same settings.
std::vector<unsigned char> freshMember(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  header.os = 255;
  deflateSetHeader(&stream, &header);
  std::vector<unsigned char> member(deflateBound(&stream, static_cast<uLong>(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = member.data();
  stream.avail_out = static_cast<uInt>(member.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  member.resize(stream.total_out);
  deflateEnd(&stream);
  return member;
}

// Streams are reused from one member to the next: each member must still
// be the one a fresh stream writes, whatever the members before it held.
TEST(Gzip, EveryMemberIsTheOneAFreshStreamWrites) {
  std::string repetitive;
  while (repetitive.size() < 200000) {
    repetitive += "<Position><Betrag>" + std::to_string(repetitive.size() % 977) + "</Betrag></Position>";
  }
  const std::string texts[] = {repetitive, "", "abc", incompressible(70000), repetitive.substr(0, 5000),
                               repetitive, "x"};
  for (const std::string& text : texts) {
    EXPECT_EQ(compress(text), freshMember(text)) << text.size();
  }
}

TEST(Gzip, MemberIsReadByTheGzipTool) {
  TempDir dir;
  const std::string text = incompressible(30000);
  const std::vector<unsigned char> member = compress(text);
  writeFile(dir.file("m.gz"), std::string(member.begin(), member.end()));
  std::string output;
  ASSERT_EQ(runCommand("gzip -dc " + dir.file("m.gz"), &output), 0);
  EXPECT_EQ(output, text);
}

// Lines of the step diagnostic that decompressing `member` prints.
size_t inflateDiagnostics(const std::vector<unsigned char>& member, std::string* text) {
  testing::internal::CaptureStdout();
  bool intact = false;
  *text = gunzipToString(member.data(), static_cast<uint32_t>(member.size()), &intact).text();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(intact);
  size_t lines = 0;
  for (size_t at = printed.find("inflate\n"); at != std::string::npos; at = printed.find("inflate\n", at + 1)) {
    ++lines;
  }
  return lines;
}

// The output block is sized ahead from the length in the member's trailer,
// but zlib must still be given the capacities of the growth rule: one
// diagnostic line per growth, whether the trailer read is right, far too
// large (bytes behind the member) or zero.
TEST(Gunzip, GrowsByTheRuleWhateverTheTrailerSays) {
  const std::string text(3000000, 'a');
  const std::vector<unsigned char> member = compress(text);
  size_t growths = 0;
  for (uint64_t capacity = std::max<uint64_t>(2 * member.size(), 10240); capacity < text.size();
       capacity += capacity / 10 + 10240) {
    ++growths;
  }
  ASSERT_GT(growths, 20u);
  std::vector<unsigned char> largeAfter = member;
  largeAfter.insert(largeAfter.end(), {0xff, 0xff, 0xff, 0x7f});
  std::vector<unsigned char> zeroAfter = member;
  zeroAfter.insert(zeroAfter.end(), {'x', 0, 0, 0, 0});
  for (const std::vector<unsigned char>& input : {member, largeAfter, zeroAfter}) {
    std::string result;
    EXPECT_EQ(inflateDiagnostics(input, &result), growths) << input.size();
    EXPECT_EQ(result, text);
  }
}

// The framed text leaves the room it promises in front of and behind the
// text: filling it must not touch the text or reach past the block.
TEST(Gunzip, FramedTextLeavesRoomAroundTheText) {
  const std::string texts[] = {"kurz", std::string(200000, 'q'), std::string("vor\0nach", 8)};
  for (const std::string& text : texts) {
    const std::vector<unsigned char> member = compress(text);
    bool intact = false;
    testing::internal::CaptureStdout();
    const FramedText framed = gunzipFramed(member.data(), static_cast<uint32_t>(member.size()), 300, 7000, &intact);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(intact);
    ASSERT_NE(framed.block, nullptr);
    const std::string expected(text.c_str());
    EXPECT_EQ(framed.length, expected.size());
    std::memset(framed.block.get(), '<', 300);
    std::memset(framed.block.get() + 300 + framed.length + 1, '>', 7000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(framed.block.get()) + 300), expected);
  }
  bool intact = true;
  const std::vector<unsigned char> damaged(20, 0x1f);
  const FramedText none = gunzipFramed(damaged.data(), static_cast<uint32_t>(damaged.size()), 10, 10, &intact);
  EXPECT_FALSE(intact);
  EXPECT_EQ(none.block, nullptr);
}

TEST(Gunzip, TakesTextUpToTheFirstNulAndIgnoresTrailingBytes) {
  EXPECT_EQ(gunzip(compress(std::string("before\0after", 12))), "before");
  std::vector<unsigned char> member = compress("first");
  const std::vector<unsigned char> second = compress("second");
  member.insert(member.end(), second.begin(), second.end());
  bool intact = false;
  EXPECT_EQ(gunzip(member, &intact), "first");
  EXPECT_TRUE(intact);
}

TEST(Gunzip, DamagedInputStopsAndIsReported) {
  const std::string text(50000, 'q');
  std::vector<unsigned char> truncated = compress(text);
  truncated.resize(truncated.size() - 4);
  std::vector<unsigned char> corrupt = compress("some text that will be damaged");
  corrupt[12] ^= 0xff;
  const std::vector<unsigned char> zlibWrapped = {0x78, 0x9c, 0x4b, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62};

  const struct {
    const char* name;
    std::vector<unsigned char> input;
  } cases[] = {{"cut short", truncated}, {"corrupt", corrupt}, {"zlib, not gzip", zlibWrapped}, {"empty", {}}};
  for (const auto& c : cases) {
    bool intact = true;
    testing::internal::CaptureStdout();
    const std::string result = gunzip(c.input, &intact);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(intact) << c.name;
    EXPECT_NE(printed.find("inflate\n"), std::string::npos) << c.name;
    // No partial text, not even when only the length field is missing.
    EXPECT_EQ(result, "") << c.name;
  }
}

TEST(Gunzip, StopsAtTheLargestTextAndGivesNoText) {
  // Unpacks to 200000 bytes, past a limit of 50000: cut short like a member
  // that unpacks to gigabytes would be at the default limit.
  const std::vector<unsigned char> member = compress(std::string(200000, 'a'));
  bool intact = true;
  testing::internal::CaptureStdout();
  const TOLMAString result = gunzipToString(member.data(), static_cast<uint32_t>(member.size()), &intact, 50000);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(intact);
  EXPECT_STREQ(result.text(), "");
  EXPECT_EQ(result.length(), 0);
  EXPECT_EQ(result.capacity(), 0);  // no block kept for the dropped text
}

TEST(Gunzip, TextOwnsTheOutputBlockCutToItsLength) {
  const std::string text(3000000, 'z');
  const std::vector<unsigned char> member = compress(text);
  testing::internal::CaptureStdout();
  TOLMAString result = gunzipToString(member.data(), static_cast<uint32_t>(member.size()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.length(), 3000000);
  EXPECT_EQ(result.capacity(), 3000001);
  // It grows like any other string.
  result.append("!");
  EXPECT_EQ(result.capacity(), 3000002 + 501);
  EXPECT_EQ(std::string(result.text()), text + "!");
}

}  // namespace
