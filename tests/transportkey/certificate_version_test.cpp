// Inserting the version field: both enclosing DER lengths, also where they
// change their own size, judged by the openssl tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "transportkey/certificate_version.h"
#include "transportkey/openssl_tool.h"

namespace {

// SEQUENCE { SEQUENCE { OCTET STRING of `size` bytes }, NULL } with short or
// two-byte lengths as DER wants them.
std::string fakeCertificate(size_t size) {
  const auto header = [](unsigned char tag, size_t length) {
    std::string bytes(1, static_cast<char>(tag));
    if (length < 0x80) {
      bytes += static_cast<char>(length);
    } else if (length < 0x100) {
      bytes += "\x81";
      bytes += static_cast<char>(length);
    } else {
      bytes += "\x82";
      bytes += static_cast<char>(length >> 8);
      bytes += static_cast<char>(length & 0xFF);
    }
    return bytes;
  };
  const std::string octets = header(0x04, size) + std::string(size, 'x');
  const std::string tbs = header(0x30, octets.size()) + octets;
  const std::string body = tbs + std::string("\x05\x00", 2);
  return header(0x30, body.size()) + body;
}

std::vector<unsigned char> patched(const std::string& der) {
  return withExplicitVersionField(reinterpret_cast<const unsigned char*>(der.data()), der.size());
}

TEST(ExplicitVersionField, LengthsStayValidAcrossTheirSizeSteps) {
  // Octet counts that put the lengths just below 0x80 and 0x100 before the
  // insertion, and one that is long already.
  for (const size_t size : {size_t{10}, size_t{0x76}, size_t{0xF3}, size_t{700}}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::vector<unsigned char> out = patched(fakeCertificate(size));
    ASSERT_FALSE(out.empty());
    writeFile(dir.file("out.der"), std::string(out.begin(), out.end()));
    const std::string listing = tool("openssl asn1parse -inform DER -in " + dir.file("out.der"));
    EXPECT_NE(listing.find("d=2  hl=2 l=   3 cons: cont [ 0 ]"), std::string::npos) << listing;
    EXPECT_NE(listing.find("d=3  hl=2 l=   1 prim: INTEGER           :00"), std::string::npos) << listing;
    EXPECT_NE(listing.find("d=1  hl=2 l=   0 prim: NULL"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
  }
}

TEST(ExplicitVersionField, IsNotInsertedTwice) {
  const std::vector<unsigned char> once = patched(fakeCertificate(10));
  ASSERT_FALSE(once.empty());
  const std::string onceDer(once.begin(), once.end());
  EXPECT_EQ(patched(onceDer), once);
}

TEST(ExplicitVersionField, RefusesWhatIsNotACertificateSequence) {
  EXPECT_TRUE(patched("").empty());
  EXPECT_TRUE(patched(std::string("\x04\x02\x30\x00", 4)).empty());          // not a SEQUENCE
  EXPECT_TRUE(patched(std::string("\x30\x02\x04\x00", 4)).empty());          // no inner SEQUENCE
  EXPECT_TRUE(patched(std::string("\x30\x05\x30\x00", 4)).empty());          // longer than the bytes
  EXPECT_TRUE(patched(std::string("\x30\x04\x30\x05\x00\x00", 6)).empty());  // inner overruns outer
}

}  // namespace
