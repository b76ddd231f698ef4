// Envelope encryption checked against the openssl command-line tool as the
// recipient, and the error-queue entries of envelopeDataInit.
#define OPENSSL_SUPPRESS_DEPRECATED  // RAND_METHOD, to make the generator fail

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "envelope/encrypt.h"
#include "envelope/recipient_certificate.h"
#include "frame/trace_log.h"
#include "openssl_base/openssl_errors.h"
#include "openssl_base/openssl_handles.h"
#include "support/files.h"
#include "support/openssl_peer.h"

namespace {

std::string makeKey() {
  unsigned char key[24];
  int32_t length = 0;
  EXPECT_TRUE(makeSessionKey(key, &length));
  EXPECT_EQ(length, 24);
  return std::string(reinterpret_cast<const char*>(key), 24);
}

KeyBuffer bufferOf(const std::string& key) {
  return KeyBuffer{reinterpret_cast<const unsigned char*>(key.data()), key.size()};
}

std::string encrypt(const std::string& text, const std::string& key) {
  return encryptRange(text.data(), static_cast<int32_t>(text.size()), bufferOf(key), static_cast<int32_t>(key.size()))
      .text();
}

// The hex IV: the one 8-byte OCTET STRING of the structure.
std::string ivOf(const std::string& structure) {
  const std::string dump = "[HEX DUMP]:";
  for (const Asn1Item& item : asn1Items(structure)) {
    if (item.length == 8 && item.what.rfind("OCTET STRING", 0) == 0 && item.what.find(dump) != std::string::npos) {
      return item.what.substr(item.what.find(dump) + dump.size());
    }
  }
  return std::string();
}

openssl::Certificate recipient() {
  const unsigned char* bytes = recipientCertificate;
  return openssl::Certificate(d2i_X509(nullptr, &bytes, recipientCertificateLength));
}

// Makes the random generator of this process fail while it lives.
int failingBytes(unsigned char*, int) { return 0; }
int failingStatus() { return 0; }
class FailingRandomGenerator {
 public:
  FailingRandomGenerator() {
    static const RAND_METHOD failing = {nullptr, failingBytes, nullptr, nullptr, failingBytes, failingStatus};
    EXPECT_EQ(RAND_set_rand_method(&failing), 1);
  }
  FailingRandomGenerator(const FailingRandomGenerator&) = delete;
  FailingRandomGenerator& operator=(const FailingRandomGenerator&) = delete;
  // Null brings back OpenSSL's own generator.
  ~FailingRandomGenerator() { RAND_set_rand_method(nullptr); }
};

TEST(EncryptRange, RecipientRecoversTheTextAndTheSessionKey) {
  const std::string key = makeKey();
  const std::string text = "<Name>M\374ller &amp; S\366hne</Name>\n<Betrag>1234,56</Betrag>\r\n\tEnde";
  const OpenedPart part = openPart(encrypt(text, key));
  ASSERT_TRUE(part.base64Decoded);
  EXPECT_TRUE(part.cmsDecrypted);
  EXPECT_TRUE(part.smimeDecrypted);
  EXPECT_EQ(part.smimeContent, part.cmsContent);
  EXPECT_TRUE(part.gunzipped);
  EXPECT_EQ(part.text, text);
  EXPECT_EQ(part.sessionKey, key);
}

TEST(EncryptRange, StructureIsEnvelopedDataForTheRecipient) {
  const OpenedPart part = openPart(encrypt("Inhalt", makeKey()));
  // The fields in order: depth, length (0: any), constructed, and how the
  // tool names them.
  const struct {
    int depth;
    unsigned long length;
    bool constructed;
    const char* what;
  } fields[] = {
      {0, 0, true, "SEQUENCE"},
      {1, 9, false, "OBJECT            :pkcs7-envelopedData"},
      {1, 0, true, "cont [ 0 ]"},
      {2, 0, true, "SEQUENCE"},
      {3, 1, false, "INTEGER           :00"},  // version 0
      {3, 0, true, "SET"},
      {4, 0, true, "SEQUENCE"},                // the one recipient
      {5, 1, false, "INTEGER           :00"},  // its version 0
      {5, 0, true, "SEQUENCE"},                // issuer and serial number
      {6, 0, true, "SEQUENCE"},
      {6, 1, false, "INTEGER           :00"},  // serial 0
      {5, 0, true, "SEQUENCE"},
      {6, 9, false, "OBJECT            :rsaEncryption"},
      {6, 0, false, "NULL"},
      {5, 256, false, "OCTET STRING"},  // encryptedKey
      {3, 0, true, "SEQUENCE"},
      {4, 9, false, "OBJECT            :pkcs7-data"},
      {4, 0, true, "SEQUENCE"},
      {5, 8, false, "OBJECT            :des-ede3-cbc"},
      {5, 8, false, "OCTET STRING"},  // the IV
      {4, 0, false, "cont [ 0 ]"},    // the encrypted content
  };
  // Of the items, only the top-level ones of each field are compared, in
  // order; the names inside the issuer are skipped.
  const std::vector<Asn1Item> items = asn1Items(part.structure);
  size_t next = 0;
  for (const auto& field : fields) {
    while (next < items.size() && items[next].depth > field.depth) {
      ++next;
    }
    ASSERT_LT(next, items.size()) << field.what << "\n" << part.structure;
    const Asn1Item& item = items[next++];
    EXPECT_EQ(item.depth, field.depth) << field.what << "\n" << part.structure;
    EXPECT_EQ(item.constructed, field.constructed) << field.what;
    EXPECT_EQ(item.what.rfind(field.what, 0), 0u) << item.what << " / " << field.what;
    if (field.length != 0) {
      EXPECT_EQ(item.length, field.length) << field.what;
    }
  }
  EXPECT_EQ(next, items.size());
  // Named by the certificate's issuer and serial 0.
  EXPECT_NE(part.printed.find("Empfaengerzertifikat Stellvertreter"), std::string::npos) << part.printed;
  EXPECT_NE(part.printed.find("serialNumber: 0"), std::string::npos) << part.printed;
}

TEST(EncryptRange, EmptyRangeEnvelopesTheEmptyMember) {
  const OpenedPart part = openPart(encrypt("", makeKey()));
  ASSERT_TRUE(part.cmsDecrypted);
  EXPECT_EQ(part.cmsContent.size(), 20u);
  EXPECT_TRUE(part.gunzipped);
  EXPECT_EQ(part.text, "");
  // 20 bytes padded to three blocks.
  const std::vector<Asn1Item> items = asn1Items(part.structure);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().what, "cont [ 0 ]");
  EXPECT_EQ(items.back().length, 24u);
}

TEST(EncryptRange, EveryRangeHasItsOwnIvAndKeyEncryption) {
  const std::string key = makeKey();
  const std::string text(500, 'x');
  const OpenedPart first = openPart(encrypt(text, key));
  const OpenedPart second = openPart(encrypt(text, key));
  EXPECT_NE(first.der, second.der);
  EXPECT_EQ(ivOf(first.structure).size(), 16u);
  EXPECT_NE(ivOf(first.structure), ivOf(second.structure));
  EXPECT_NE(first.encryptedKey, second.encryptedKey);
  EXPECT_EQ(first.sessionKey, key);
  EXPECT_EQ(second.sessionKey, key);
  EXPECT_EQ(first.text, text);
  EXPECT_EQ(second.text, text);
}

TEST(EncryptRange, ResultIsInLinesOfSixtyFour) {
  const std::string result = encrypt(std::string(3000, 'a'), makeKey());
  ASSERT_GT(result.size(), 64u);
  EXPECT_NE(result.back(), '\n');
  size_t start = 0;
  for (size_t end = result.find('\n'); end != std::string::npos; end = result.find('\n', start)) {
    EXPECT_EQ(end - start, 64u);
    start = end + 1;
  }
  EXPECT_LE(result.size() - start, 64u);
  EXPECT_EQ(result.find('\r'), std::string::npos);
}

TEST(EncryptRange, FailingRandomGeneratorGivesTheEmptyTextAndATraceLine) {
  TempDir dir;
  traceLog().open(dir.file("trace.txt").c_str());
  const std::string key = makeKey();
  const FailingRandomGenerator failing;
  EXPECT_EQ(encrypt("Inhalt", key), "");
  traceLog().close();
  EXPECT_NE(readFile(dir.file("trace.txt")).find(":Error encoding data\n"), std::string::npos);
}

// The key buffer bounds what is read of it: a key length beyond the buffer,
// or a buffer shorter than the cipher's 24-byte key, is refused instead of
// read past (AddressSanitizer sees any such read; each key sits in a block
// of exactly its size).
TEST(EncryptRange, KeyThatReachesPastItsBufferIsRefused) {
  const struct {
    const char* name;
    size_t bufferSize;
    int32_t keyLength;
  } cases[] = {
      {"key length one beyond the buffer", 24, 25},
      {"key length far beyond the buffer", 24, 300},
      {"buffer shorter than the cipher key", 16, 16},
      {"negative key length", 24, -1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    traceLog().open(dir.file("trace.txt").c_str());
    const std::vector<unsigned char> key(c.bufferSize, 0x5a);
    const char text[] = "Inhalt";
    EXPECT_EQ(std::string(encryptRange(text, 6, KeyBuffer{key.data(), key.size()}, c.keyLength).text()), "") << c.name;
    traceLog().close();
    EXPECT_NE(readFile(dir.file("trace.txt")).find(":Error encoding data\n"), std::string::npos) << c.name;
  }
  // A longer buffer gives the same part as one of exactly the key.
  const std::string key = makeKey();
  const std::string longer = key + std::string(8, '\x01');
  const OpenedPart part = openPart(encryptRange("Inhalt", 6, bufferOf(longer), 24).text());
  EXPECT_EQ(part.text, "Inhalt");
  EXPECT_EQ(part.sessionKey, key);
}

TEST(MakeSessionKey, GivesTwentyFourFreshBytes) {
  const std::string first = makeKey();
  const std::string second = makeKey();
  EXPECT_EQ(first.size(), 24u);
  EXPECT_NE(first, second);
}

TEST(MakeSessionKey, FailingRandomGeneratorIsReported) {
  TempDir dir;
  traceLog().open(dir.file("trace.txt").c_str());
  const FailingRandomGenerator failing;
  unsigned char key[24];
  int32_t length = 0;
  EXPECT_FALSE(makeSessionKey(key, &length));
  EXPECT_EQ(length, 24);
  traceLog().close();
  EXPECT_NE(readFile(dir.file("trace.txt")).find(":Error generating Sessionkey\n"), std::string::npos);
}

// A structure set up as encryptRange sets it up, spoilt as `spoil` says.
enum class Spoil { kDataType, kNoCipher, kRecipientWithoutCertificate, kKeyTooLongForRsa };

struct QueueCase {
  const char* name;
  Spoil spoil;
  int reason;
  int line;
};

class EnvelopeDataInitFailure : public ::testing::TestWithParam<QueueCase> {};

TEST_P(EnvelopeDataInitFailure, IsRecordedInTheErrorQueue) {
  const QueueCase& c = GetParam();
  openssl::Certificate certificate = recipient();
  openssl::Pkcs7 p7(PKCS7_new());
  ASSERT_NE(certificate, nullptr);
  if (c.spoil == Spoil::kDataType) {
    ASSERT_EQ(PKCS7_set_type(p7.get(), NID_pkcs7_data), 1);
  } else {
    ASSERT_EQ(PKCS7_set_type(p7.get(), NID_pkcs7_enveloped), 1);
    if (c.spoil != Spoil::kNoCipher) {
      ASSERT_EQ(PKCS7_set_cipher(p7.get(), EVP_des_ede3_cbc()), 1);
    }
    if (c.spoil == Spoil::kRecipientWithoutCertificate) {
      PKCS7_RECIP_INFO* bare = PKCS7_RECIP_INFO_new();
      ASSERT_EQ(PKCS7_add_recipient_info(p7.get(), bare), 1);
    } else {
      ASSERT_NE(PKCS7_add_recipient(p7.get(), certificate.get()), nullptr);
    }
  }
  const std::vector<unsigned char> key(300, 0x5a);
  const int32_t keyLength = c.spoil == Spoil::kKeyTooLongForRsa ? 300 : 24;

  // A slot that held a remark before: the new entry must not show it.
  ERR_clear_error();
  ERR_raise_data(ERR_LIB_PKCS7, 1, "stale remark");
  ERR_clear_error();
  openssl::CipherContext context(envelopeDataInit(p7.get(), KeyBuffer{key.data(), key.size()}, keyLength));
  EXPECT_EQ(context, nullptr);
  const char* file = nullptr;
  const char* function = nullptr;
  int line = 0;
  const unsigned long entry = ERR_peek_last_error_all(&file, &line, &function, nullptr, nullptr);
  EXPECT_EQ(ERR_GET_LIB(entry), ERR_LIB_PKCS7);
  EXPECT_EQ(ERR_GET_REASON(entry), c.reason);
  EXPECT_STREQ(file, "encrypt.cpp");
  EXPECT_EQ(line, c.line);
  EXPECT_STREQ(function, "PKCS7_dataInit");
  // The entry stays in the queue for whoever reads it next.
  EXPECT_EQ(std::string(decodeFailureMessage().text()),
            "Fehler in Decode: File encrypt.cpp, Zeile " + std::to_string(c.line) + ", Remark: , Flags: 0");
}

INSTANTIATE_TEST_SUITE_P(Steps, EnvelopeDataInitFailure,
                         ::testing::Values(QueueCase{"DataInsteadOfEnveloped", Spoil::kDataType, 112, 65},
                                           QueueCase{"NoCipherSet", Spoil::kNoCipher, 116, 60},
                                           QueueCase{"RecipientWithoutCertificate", Spoil::kRecipientWithoutCertificate,
                                                     103, 97},
                                           QueueCase{"KeyTooLongForRsa", Spoil::kKeyTooLongForRsa, 6, 116}),
                         [](const ::testing::TestParamInfo<QueueCase>& test) { return std::string(test.param.name); });

}  // namespace
