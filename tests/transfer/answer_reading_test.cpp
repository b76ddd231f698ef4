// Reading the answer against an independent producer: data parts made by the
// openssl command-line tool, decoded by NivraReadTransferXML.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "envelope/decode.h"
#include "envelope/session_cipher.h"
#include "frame/tolma_exception.h"
#include "openssl_base/openssl_handles.h"
#include "support/files.h"
#include "support/peer_crypto.h"
#include "transfer/read_transfer_xml.h"

namespace {

const std::string kKeyHex = "00112233445566778899aabbccddeeff0123456789abcdef";
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader><RC><Rueckgabe><Code>0</Code>"
    "</Rueckgabe></RC></TransferHeader><DatenTeil>";
const std::string kTail = "</DatenTeil></Varnek>\n";
const std::string kText = "<Quittung>angenommen: \xe4\xf6\xfc</Quittung>";

std::string keyBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Runs a shell pipeline over the file `in` inside `dir`; returns its output.
std::string produce(const TempDir& dir, const std::string& content, const std::string& pipeline) {
  writeFile(dir.file("in"), content);
  std::string out;
  EXPECT_EQ(runCommand("cd " + dir.path() + " && " + pipeline, &out), 0) << pipeline;
  return out;
}

struct Read {
  int code = -1;
  std::string message;
  bool null = true;
  std::string text;
};

Read readAnswer(const std::string* answer, const std::string& key) {
  Read read;
  char message[1024] = {};
  int32_t length = sizeof message;
  const StatusArgs status{&read.code, message, &length};
  char* result = NivraReadTransferXML(status, answer != nullptr ? answer->c_str() : nullptr,
                                      reinterpret_cast<const unsigned char*>(key.data()),
                                      static_cast<int32_t>(key.size()));
  read.null = result == nullptr;
  if (result != nullptr) {
    read.text = result;
    freeResult(&result);
  }
  read.message = message;
  return read;
}

Read readAnswer(const std::string& answer, const std::string& key = keyBytes(kKeyHex)) {
  return readAnswer(&answer, key);
}

class AnswerReading : public ::testing::Test {
 protected:
  // Base64 of encrypted data under the test key; `wrap` 0 gives one line.
  std::string encryptedData(const std::string& gzipMember, int wrap = 64) {
    return produce(dir_, gzipMember,
                   "openssl cms -EncryptedData_encrypt -des3 -secretkey " + kKeyHex +
                       " -binary -outform DER -in in | openssl base64 " + (wrap == 0 ? "-A" : ""));
  }
  std::string gzipped(const std::string& text) { return produce(dir_, text, "gzip -c in"); }
  // Base64 of encrypted data under the test key whose plaintext, the member
  // with a wrong padding block behind it, is encrypted as it stands: padding
  // removal fails, and the member itself decrypts whole.
  std::string encryptedDataWithBadPadding(const std::string& gzipMember) {
    const std::string iv = "0706050403020100";
    const std::string ciphertext =
        produce(dir_, withBadPadding(gzipMember),
                "openssl enc -des-ede3-cbc -nopad -K " + kKeyHex + " -iv " + iv + " -in in | od -An -v -tx1");
    std::string hex;
    for (const char c : ciphertext) {
      hex += std::isxdigit(static_cast<unsigned char>(c)) != 0 ? std::string(1, c) : std::string();
    }
    writeFile(dir_.file("encrypted.conf"),
              "asn1=SEQUENCE:info\n[info]\ntype=OID:pkcs7-encryptedData\ncontent=EXPLICIT:0,SEQUENCE:encrypted\n"
              "[encrypted]\nversion=INT:0\ncontent=SEQUENCE:content\n"
              "[content]\ntype=OID:pkcs7-data\nalgorithm=SEQUENCE:algorithm\n"
              "data=IMPLICIT:0,FORMAT:HEX,OCTETSTRING:" +
                  hex +
                  "\n"
                  "[algorithm]\ncipher=OID:des-ede3-cbc\niv=FORMAT:HEX,OCTETSTRING:" +
                  iv + "\n");
    return produce(dir_, "", "openssl asn1parse -genconf encrypted.conf -noout -out der && openssl base64 -in der");
  }

  TempDir dir_;
};

TEST_F(AnswerReading, DecodesEncryptedDataBetweenUnchangedMarkers) {
  const std::string member = gzipped(kText);
  for (const std::string& part : {encryptedData(member, 0), encryptedData(member, 64)}) {
    const Read read = readAnswer(kHead + part + kTail);
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(read.message, "");
    EXPECT_EQ(read.text, kHead + kText + kTail);
  }
}

TEST_F(AnswerReading, DataPartSplitIntoCrLfLinesDecodesTheSame) {
  std::string part = encryptedData(gzipped(kText), 76);
  std::string crlf;
  for (const char c : part) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(readAnswer(kHead + crlf + kTail).text, kHead + kText + kTail);
}

TEST_F(AnswerReading, OnlyTheFirstDataPartIsDecoded) {
  const std::string part = encryptedData(gzipped(kText));
  const std::string second = "<DatenTeil>" + part + "</DatenTeil>";
  const Read read = readAnswer(kHead + part + kTail + second);
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.text, kHead + kText + kTail + second);
}

TEST_F(AnswerReading, EmptyDataPartComesBackUnchangedButStillNeedsAKey) {
  const std::string answer = kHead + kTail;
  const Read read = readAnswer(answer);
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.text, answer);

  int code = -1;
  char message[256] = {};
  int32_t length = sizeof message;
  char* result = NivraReadTransferXML(StatusArgs{&code, message, &length}, answer.c_str(), nullptr, 24);
  EXPECT_EQ(code, 251);
  EXPECT_STREQ(message, "key == NULL");
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "");
  freeResult(&result);
}

TEST_F(AnswerReading, MalformedAnswersFailWithTheirCodes) {
  const std::string member = gzipped(kText);
  const std::string good = encryptedData(member);
  std::string cutMember = member.substr(0, member.size() - 6);
  struct Case {
    const char* flaw;
    std::string answer;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"an error page without a data part", "<html>Not Found</html>", 252,
       "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden"},
      {"start tag in lower case", "<datenteil>" + good + "</DatenTeil>", 252, ""},
      {"start tag with a blank", "<DatenTeil >" + good + "</DatenTeil>", 252, ""},
      {"end marker only before the start", "</DatenTeil><DatenTeil>" + good, 253,
       "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden"},
      {"not Base64", kHead + "MII*broken*" + kTail, 272, "Fehler bei der BASE64-Decodierung des Strings"},
      {"Base64 of bytes that are no PKCS#7", kHead + "aGFsbG8gV2VsdA==" + kTail, 273,
       "Fehler bei der Dekodierung des PKCS7-Elements"},
      {"enveloped instead of encrypted data",
       kHead +
           produce(dir_, member,
                   "openssl x509 -inform DER -in " + sourcePath("certs/recipient.der") +
                       " -out cert.pem && openssl cms -encrypt -des3 -binary -recip cert.pem -outform DER -in in | "
                       "openssl base64") +
           kTail,
       274, "PKCS7-Antwort ist nicht encrypted"},
      {"gzip member cut short", kHead + encryptedData(cutMember) + kTail, 275,
       "Die Daten konnten nicht entschl\374sselt werden"},
      {"content that is no gzip member", kHead + encryptedData(kText) + kTail, 275,
       "Die Daten konnten nicht entschl\374sselt werden"},
      {"last pad byte wrong behind a whole gzip member", kHead + encryptedDataWithBadPadding(member) + kTail, 275,
       "Die Daten konnten nicht entschl\374sselt werden"},
  };
  for (const Case& c : cases) {
    const Read read = readAnswer(c.answer);
    EXPECT_EQ(read.code, c.code) << c.flaw;
    if (!c.message.empty()) {
      EXPECT_EQ(read.message, c.message) << c.flaw;
    }
    EXPECT_FALSE(read.null) << c.flaw;
    EXPECT_EQ(read.text, "") << c.flaw;
  }
}

TEST_F(AnswerReading, NullAnswerFailsWith251) {
  const Read read = readAnswer(nullptr, keyBytes(kKeyHex));
  EXPECT_EQ(read.code, 251);
  EXPECT_EQ(read.message, "XML == NULL");
  EXPECT_EQ(read.text, "");
}

TEST_F(AnswerReading, WrongKeyOfTheRightLengthIsAnErrorNotGarbage) {
  const std::string answer = kHead + encryptedData(gzipped(kText)) + kTail;
  std::string wrong = keyBytes(kKeyHex);
  wrong[5] = static_cast<char>(wrong[5] ^ 0x40);
  wrong[23] = static_cast<char>(wrong[23] ^ 0x01);
  const Read read = readAnswer(answer, wrong);
  EXPECT_EQ(read.code, 275);
  EXPECT_EQ(read.message, "Die Daten konnten nicht entschl\374sselt werden");
  EXPECT_EQ(read.text, "");
}

// Content and encrypted content are optional in the syntax; without them
// there is nothing to decrypt, and nothing may be dereferenced.
TEST_F(AnswerReading, EncryptedDataWithoutContentFails275) {
  const struct {
    const char* der;
    const char* why;
  } cases[] = {
      {"300b06092a864886f70d010706", "encrypted-data type without content"},
      {"303506092a864886f70d010706a0283026020100302106092a864886f70d010701"
       "301406082a864886f70d030704080001020304050607",
       "encrypted content info without encrypted content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string part = produce(dir_, keyBytes(c.der), "openssl base64 -A -in in");
    const Read read = readAnswer(kHead + part + kTail);
    EXPECT_EQ(read.code, 275);
    EXPECT_EQ(read.message, "Die Daten konnten nicht entschl\374sselt werden");
    EXPECT_EQ(read.text, "");
  }
}

TEST_F(AnswerReading, KeyLength16NamesTheDecodeUnitAndLine67) {
  const std::string answer = kHead + encryptedData(gzipped(kText)) + kTail;
  const Read read = readAnswer(answer, keyBytes(kKeyHex).substr(0, 16));
  EXPECT_EQ(read.code, 275);
  EXPECT_EQ(read.message, "Fehler in Decode: File decode.cpp, Zeile 67, Remark: , Flags: 0");
  EXPECT_EQ(read.text, "");
}

// encryptedDataDecode on its own: structures that the answer reading sorts
// out before, and the cipher lookup.
class EncryptedDataDecode : public AnswerReading {
 protected:
  openssl::Pkcs7 parse(const std::string& der) {
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return openssl::Pkcs7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  }
  std::string encryptedDer(const std::string& content) {
    return produce(dir_, content,
                   "openssl cms -EncryptedData_encrypt -des3 -secretkey " + kKeyHex + " -binary -outform DER -in in");
  }
  // The message of the TOLMAException 275 that decoding `der` raises.
  std::string failure(const std::string& der, const std::string& key) {
    const openssl::Pkcs7 p7 = parse(der);
    EXPECT_TRUE(p7);
    try {
      openssl::BioChain stream(encryptedDataDecode(p7.get(), reinterpret_cast<const unsigned char*>(key.data()),
                                                   static_cast<int32_t>(key.size())));
    } catch (const TOLMAException& e) {
      EXPECT_EQ(e.code(), 275);
      return e.message().text();
    }
    ADD_FAILURE() << "no failure";
    return "";
  }
};

TEST_F(EncryptedDataDecode, OtherContentTypesFailAtLine41) {
  const std::string enveloped =
      produce(dir_, "x",
              "openssl x509 -inform DER -in " + sourcePath("certs/recipient.der") +
                  " -out cert.pem && openssl cms -encrypt -des3 -binary -recip cert.pem -outform DER -in in");
  const std::string data = produce(dir_, "x", "openssl cms -data_create -binary -outform DER -in in");
  for (const std::string& der : {enveloped, data}) {
    EXPECT_EQ(failure(der, keyBytes(kKeyHex)), "Fehler in Decode: File decode.cpp, Zeile 41, Remark: , Flags: 0");
  }
}

TEST_F(EncryptedDataDecode, CipherWithoutUsableImplementationFailsAtLine48) {
  const std::string desEde3Cbc = "\x2a\x86\x48\x86\xf7\x0d\x03\x07";
  // Last byte of 1.2.840.113549.3.x in place of des-ede3-cbc's 7.
  const struct {
    char arc;
    const char* why;
  } cases[] = {
      {0x63, "3.99: no such cipher"},
      {0x02, "rc2-cbc: known by name, implementation not loaded"},
      {0x04, "rc4: known by name, implementation not loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string der = encryptedDer("abc");
    const size_t at = der.find(desEde3Cbc);
    ASSERT_NE(at, std::string::npos);
    der[at + desEde3Cbc.size() - 1] = c.arc;
    EXPECT_EQ(failure(der, keyBytes(kKeyHex)), "Fehler in Decode: File decode.cpp, Zeile 48, Remark: , Flags: 0");
  }
}

TEST_F(EncryptedDataDecode, RightKeyYieldsThePlainContentAndValidPadding) {
  const openssl::Pkcs7 p7 = parse(encryptedDer("sixteen bytes!!!"));
  const std::string key = keyBytes(kKeyHex);
  openssl::BioChain stream(
      encryptedDataDecode(p7.get(), reinterpret_cast<const unsigned char*>(key.data()), kSessionKeyLength));
  char plain[64] = {};
  const int read = BIO_read(stream.get(), plain, sizeof plain);
  EXPECT_EQ(std::string(plain, static_cast<size_t>(read > 0 ? read : 0)), "sixteen bytes!!!");
  EXPECT_EQ(BIO_get_cipher_status(stream.get()), 1);
}

}  // namespace
