// Base64: the line form of the encoder and the decoder's character classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "codecs/base64.h"
#include "support/files.h"

namespace {

std::string encode(const std::string& bytes) {
  return toBase64(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size())).text();
}

bool decode(const std::string& text, std::string* bytes) {
  // A block from before, which a failure must not leave behind.
  MallocBlock block(static_cast<unsigned char*>(std::malloc(1)));
  int32_t count = -1;
  const bool ok = decodeBase64(text.data(), static_cast<int32_t>(text.size()), &block, &count);
  if (!ok) {
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(count, 0);
    return false;
  }
  EXPECT_NE(block, nullptr);  // also for no bytes
  bytes->assign(reinterpret_cast<char*>(block.get()), static_cast<size_t>(count));
  return true;
}

std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() % 256);
  }
  return bytes;
}

TEST(ToBase64, LineForm) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("abc"), "YWJj");
  EXPECT_EQ(encode("a"), "YQ==");
  const std::string line48 = encode(std::string(48, 'x'));
  EXPECT_EQ(line48.size(), 64u);
  EXPECT_EQ(line48.find('\n'), std::string::npos);
  const std::string text49 = encode(std::string(49, 'x'));
  ASSERT_EQ(text49.size(), 64u + 1 + 4);
  EXPECT_EQ(text49[64], '\n');
  EXPECT_EQ(text49.substr(67), "==");
}

TEST(ToBase64, MatchesTheOpensslTool) {
  TempDir dir;
  const std::string bytes = randomBytes(10000, 3);
  writeFile(dir.file("in"), bytes);
  std::string expected;
  ASSERT_EQ(runCommand("openssl base64 -e -in " + dir.file("in"), &expected), 0);
  while (!expected.empty() && expected.back() == '\n') {
    expected.pop_back();
  }
  EXPECT_EQ(encode(bytes), expected);
}

TEST(DecodeBase64, AcceptedTexts) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"YWJj", "abc"},
      {"YW\nJj", "abc"},         // line feed
      {" Y W\tJ j\r\n", "abc"},  // blanks, tabs, CR LF
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YQ= =", "a"},  // a blank between pads
      {"", ""},
      {"////", "\xff\xff\xff"},
  };
  for (const auto& c : cases) {
    std::string bytes;
    ASSERT_TRUE(decode(c.text, &bytes)) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

TEST(DecodeBase64, RefusedTexts) {
  const std::string cases[] = {
      "YQ=",                                                // incomplete group
      "YWJ",                                                // incomplete group without pad
      "Y===",                                               // three pads
      "YQ==YWJj",                                           // pad before the last group
      "=AAA",                                               // pad at the start of a group
      "YQ=A",                                               // letter behind a pad
      "YW-j",     "YW_j", "YW.j", std::string("YW\0j", 4),  // NUL inside the counted length
      "YW\x80j",                                            // bytes of 0x80 and above
      "YW\xfcj",
  };
  for (const std::string& text : cases) {
    std::string bytes;
    EXPECT_FALSE(decode(text, &bytes)) << text;
  }
}

TEST(DecodeBase64, ReadsOnlyTheCountedCharacters) {
  MallocBlock block;
  int32_t count = 0;
  ASSERT_TRUE(decodeBase64("YWJj!!!!", 4, &block, &count));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), 3), "abc");
}

TEST(Base64, RoundTrips) {
  for (size_t size : {1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u, 100000u}) {
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
    std::string decoded;
    ASSERT_TRUE(decode(encode(bytes), &decoded)) << size;
    EXPECT_EQ(decoded, bytes) << size;
  }
}

}  // namespace
