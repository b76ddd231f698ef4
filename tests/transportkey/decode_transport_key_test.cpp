// NivraDecodeVarnekXML_ND through the exported interface, on payloads that
// the openssl tool enveloped.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/base64.h"
#include "support/files.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"
#include "support/trace_file.h"
#include "transportkey/openssl_tool.h"

namespace {

const char kUndecryptable[] = "Die Daten konnten nicht entschl\374sselt werden";

struct Decoded {
  Status status;
  std::string result;
  bool resultNull = false;
};

Decoded decode(const char* xml, const char* certificate, const char* key) {
  Decoded decoded;
  Result result(TOLMA_FN(NivraDecodeVarnekXML_ND)(&decoded.status.code, decoded.status.message(),
                                                  &decoded.status.length, xml, certificate, key));
  decoded.resultNull = result.isNull();
  decoded.result = result.text();
  return decoded;
}

// The trace entries, leaving out the FreeMemory lines of the test's own
// clean-up.
std::vector<std::string> traceLines(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& entry : readTrace(path)) {
    if (entry.rfind("Aufruf: FreeMemory", 0) != 0) {
      lines.push_back(entry);
    }
  }
  return lines;
}

// Opens a trace file at level 9 for the calls that follow.
std::string traceInto(const TempDir& dir) {
  const std::string path = dir.file("trace.txt");
  EXPECT_EQ(initSettings({"TraceFile", path.c_str(), "TraceLevel", "9"}).code, 0);
  return path;
}

// The line after `line` in the trace, or "(none)".
std::string lineAfter(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == line) {
      return lines[i + 1];
    }
  }
  return "(none)";
}

std::string enveloped(const std::string& contentPath, const std::string& recipientPem, const std::string& how) {
  const std::string out = contentPath + "." + how + ".der";
  if (how == "smime") {
    tool("openssl smime -encrypt -des3 -binary -outform DER -in " + contentPath + " -out " + out + " " + recipientPem);
  } else {
    tool("openssl cms -encrypt -des3 -binary -recip " + recipientPem + " -outform DER -in " + contentPath + " -out " +
         out);
  }
  return out;
}

std::string document(const std::string& payload) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Datei><Nutzdaten>" + payload +
         "</Nutzdaten>\n<Nutzdaten>zweites Element</Nutzdaten></Datei>\n";
}

std::string plainText(size_t size) {
  // Latin-1, XML specials and line ends, inserted as they are.
  std::string text = "Erkl\xe4rung <&> \"Gr\xfc\337e\"\r\n";
  std::mt19937 random(7);
  while (text.size() < size) {
    text += static_cast<char>(' ' + random() % 95);
  }
  return text;
}

// One transport key made by the library, shared by the cases of a process.
class DecodeTransportKey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    Status status;
    char* key = nullptr;
    Result certificate(TOLMA_FN(MakeTransportKey)(&status.code, status.message(), &status.length, "Empf\xe4nger",
                                                  "post@example.org", "Beispiel", "Steuer", "Hamburg", "DE", &key));
    Result keyOwner(key);
    ASSERT_EQ(status.code, 0);
    certificateText_ = certificate.text();
    keyText_ = keyOwner.text();
    derFromBase64(certificateText_, dir_->file("transport.der"));
    tool("openssl x509 -inform DER -in " + dir_->file("transport.der") + " -out " + dir_->file("transport.pem"));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string file(const std::string& name) { return dir_->file(name); }
  static std::string recipientPem() { return dir_->file("transport.pem"); }

  static std::unique_ptr<TempDir> dir_;
  static std::string certificateText_;
  static std::string keyText_;
};
std::unique_ptr<TempDir> DecodeTransportKey::dir_;
std::string DecodeTransportKey::certificateText_;
std::string DecodeTransportKey::keyText_;

TEST_F(DecodeTransportKey, PayloadsTheToolEnvelopedComeBackPlain) {
  const struct {
    const char* why;
    const char* how;
    bool oneLine;
    size_t size;
  } cases[] = {
      {"cms, Base64 in lines", "cms", false, 40},
      {"smime, Base64 in lines", "smime", false, 40},
      {"cms, Base64 in one line", "cms", true, 40},
      {"cms, content far longer than one read chunk", "cms", false, 200000},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    const std::string plain = plainText(row.size);
    writeGzipped(plain, file("content.gz"));
    const std::string payload = base64OfFile(enveloped(file("content.gz"), recipientPem(), row.how), row.oneLine);
    const std::string xml = document(payload);
    const std::string trace = traceInto(*dir_);

    const Decoded decoded = decode(xml.c_str(), certificateText_.c_str(), keyText_.c_str());
    EXPECT_EQ(decoded.status.code, 0) << decoded.status.text();
    EXPECT_EQ(decoded.status.text(), "");
    EXPECT_EQ(decoded.result, document(plain));
    const std::vector<std::string> lines = traceLines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Aufruf: NivraDecodeVarnekXML_ND");
    EXPECT_EQ(lines.back(), "Return von NivraDecodeVarnekXML_ND");
  }
}

TEST_F(DecodeTransportKey, UnreadableDecryptedContentFails) {
  writeGzipped(plainText(5000), file("whole.gz"));
  const std::string gzip = readFile(file("whole.gz"));
  writeFile(file("cut.gz"), gzip.substr(0, gzip.size() / 2));
  writeFile(file("not-gzip"), plainText(5000));
  const ToolKey stranger = makeToolKey(dir_->path(), "stranger");
  const auto toolEnvelope = [](const char* content) {
    return base64OfFile(enveloped(file(content), recipientPem(), "cms"));
  };
  const struct {
    const char* why;
    std::string payload;
    std::string key;
  } cases[] = {
      {"content is not gzip", toolEnvelope("not-gzip"), keyText_},
      {"gzip member cut short", toolEnvelope("cut.gz"), keyText_},
      {"private key does not belong to the certificate", toolEnvelope("whole.gz"), stranger.keyText},
      {"last pad byte wrong behind a whole gzip member",
       toBase64Line(unpaddedEnvelopeFor(withBadPadding(gzip), readFile(file("transport.der")))), keyText_},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    const std::string xml = document(row.payload);
    const Decoded decoded = decode(xml.c_str(), certificateText_.c_str(), row.key.c_str());
    EXPECT_EQ(decoded.status.code, 275);
    EXPECT_EQ(decoded.status.text(), kUndecryptable);
    EXPECT_FALSE(decoded.resultNull);
    EXPECT_EQ(decoded.result, "");
  }
}

TEST_F(DecodeTransportKey, PayloadForAnotherCertificateReportsTheCryptoError) {
  const ToolKey other = makeToolKey(dir_->path(), "other", 1024);
  writeGzipped("geheim", file("content.gz"));
  const std::string xml = document(base64OfFile(enveloped(file("content.gz"), other.certificatePem, "cms")));
  const std::string trace = traceInto(*dir_);

  const Decoded decoded = decode(xml.c_str(), certificateText_.c_str(), keyText_.c_str());
  EXPECT_EQ(decoded.status.code, 275);
  // The newest OpenSSL error-queue entry: its source file, line, remark and flags.
  const std::string message = decoded.status.text();
  const std::string prefix = "Fehler in Decode: File ";
  ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
  const size_t line = message.find(", Zeile ");
  const size_t remark = message.find(", Remark: ");
  const size_t flags = message.find(", Flags: ");
  ASSERT_TRUE(line != std::string::npos && remark != std::string::npos && flags != std::string::npos) << message;
  EXPECT_NE(message.substr(prefix.size(), line - prefix.size()).find("pk7"), std::string::npos) << message;
  EXPECT_GT(std::atoi(message.c_str() + line + 8), 0) << message;
  EXPECT_NE(message.find_first_of("0123456789", flags), std::string::npos) << message;
  EXPECT_EQ(decoded.result, "");
  const std::vector<std::string> lines = traceLines(trace);
  EXPECT_EQ(lineAfter(lines, "problems decoding"), decoded.status.text());
  EXPECT_EQ(lineAfter(lines, decoded.status.text()), "Fehler 275 erzeugt." + decoded.status.text());
}

TEST(DecodeTransportKeyPayload, EmptyPayloadComesBackUnchangedWithoutLookingAtTheKey) {
  const std::string xml = "<Datei>\n<Nutzdaten></Nutzdaten>\n<Nutzdaten>YWJj</Nutzdaten></Datei>";
  const Decoded decoded = decode(xml.c_str(), "kein Base64!", "");
  EXPECT_EQ(decoded.status.code, 0);
  EXPECT_EQ(decoded.status.text(), "");
  EXPECT_EQ(decoded.result, xml);
}

// Failures found before any decryption, with the materials the tool made.
struct InputCase {
  const char* why;
  const char* xml;  // "{name}" stands for a material's Base64 text; null: null
  const char* certificate;
  const char* key;
  int code;
  std::string message;
  const char* traceLine;  // written right before the failure; null: none
};

void PrintTo(const InputCase& row, std::ostream* out) { *out << row.why; }

// The row's reason as a test name: its words capitalised and joined.
std::string caseName(const ::testing::TestParamInfo<InputCase>& info) {
  std::string name;
  bool capital = true;
  for (const char* c = info.param.why; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
      capital = true;
      continue;
    }
    name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    capital = false;
  }
  return name;
}

class DecodeTransportKeyInputs : public ::testing::TestWithParam<InputCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    const ToolKey key = makeToolKey(dir_->path(), "tool", 1024);
    writeFile(dir_->file("content"), "Inhalt");
    const std::string content = dir_->file("content");
    tool("openssl cms -data_create -binary -outform DER -in " + content + " -out " + dir_->file("data.der"));
    tool("openssl smime -sign -binary -nodetach -outform DER -signer " + key.certificatePem + " -inkey " + key.keyPem +
         " -in " + content + " -out " + dir_->file("signed.der"));
    tool(
        "openssl cms -EncryptedData_encrypt -des3 -binary -outform DER -secretkey "
        "000102030405060708090a0b0c0d0e0f1011121314151617 -in " +
        content + " -out " + dir_->file("encrypted.der"));
    materials_ = {{"{data}", base64OfFile(dir_->file("data.der"))},
                  {"{signed}", base64OfFile(dir_->file("signed.der"))},
                  {"{encrypted}", base64OfFile(dir_->file("encrypted.der"))},
                  {"{cert}", key.certificateText},
                  {"{key}", key.keyText}};
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string expand(std::string text) {
    for (const auto& [name, value] : materials_) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  }

  static std::unique_ptr<TempDir> dir_;
  static std::map<std::string, std::string> materials_;
};
std::unique_ptr<TempDir> DecodeTransportKeyInputs::dir_;
std::map<std::string, std::string> DecodeTransportKeyInputs::materials_;

TEST_P(DecodeTransportKeyInputs, FailWithTheirCode) {
  const InputCase& row = GetParam();
  const std::string xml = row.xml != nullptr ? expand(row.xml) : "";
  const std::string certificate = row.certificate != nullptr ? expand(row.certificate) : "";
  const std::string key = row.key != nullptr ? expand(row.key) : "";
  const std::string trace = traceInto(*dir_);

  const Decoded decoded = decode(row.xml != nullptr ? xml.c_str() : nullptr,
                                 row.certificate != nullptr ? certificate.c_str() : nullptr,
                                 row.key != nullptr ? key.c_str() : nullptr);
  EXPECT_EQ(decoded.status.code, row.code);
  EXPECT_EQ(decoded.status.text(), row.message);
  EXPECT_FALSE(decoded.resultNull);
  EXPECT_EQ(decoded.result, "");

  const std::vector<std::string> lines = traceLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Aufruf: NivraDecodeVarnekXML_ND");
  // Failures with the catalogue text raise no text of their own.
  const bool catalogueText = row.code >= 261 && row.code <= 273;
  const std::string raised =
      "Fehler " + std::to_string(row.code) + " erzeugt." + (catalogueText ? std::string() : row.message);
  if (row.traceLine != nullptr) {
    EXPECT_EQ(lineAfter(lines, row.traceLine), raised);
  } else {
    EXPECT_EQ(lineAfter(lines, "Aufruf: NivraDecodeVarnekXML_ND"), raised);
  }
  EXPECT_EQ(lines.back(), "Return von NivraDecodeVarnekXML_ND");
}

const std::string kNoStart = "Im xml-Parameter konnte der Text '<Nutzdaten>' nicht gefunden werden";
const std::string kNoEnd = "Im xml-Parameter konnte der Text '</Nutzdaten>' nicht gefunden werden";
const std::string kBadBase64 = "Fehler bei der BASE64-Decodierung des Strings";
const std::string kBadPkcs7 = "Fehler bei der Dekodierung des PKCS7-Elements";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTransportKeyInputs,
    ::testing::Values(InputCase{"null document", nullptr, "{cert}", "{key}", 251, "XML == NULL", nullptr},
                      InputCase{"null certificate, even with an empty payload", "<Nutzdaten></Nutzdaten>", nullptr,
                                "{key}", 251, "cert == NULL", nullptr},
                      InputCase{"null key, even with an empty payload", "<Nutzdaten></Nutzdaten>", "{cert}", nullptr,
                                251, "key == NULL", nullptr},
                      InputCase{"start tag with a blank", "<Nutzdaten >{data}</Nutzdaten>", "{cert}", "{key}", 261,
                                kNoStart, nullptr},
                      InputCase{"start tag in lower case", "<nutzdaten>{data}</nutzdaten>", "{cert}", "{key}", 261,
                                kNoStart, nullptr},
                      InputCase{"end tag only before the start tag", "</Nutzdaten><Nutzdaten>{data}", "{cert}", "{key}",
                                262, kNoEnd, nullptr},
                      InputCase{"payload with a character outside Base64", "<Nutzdaten>YW-J</Nutzdaten>", "{cert}",
                                "{key}", 272, kBadBase64, "Fehler in decodeBase64"},
                      InputCase{"payload Base64 before a bad certificate", "<Nutzdaten>YQ=</Nutzdaten>", "x", "x", 272,
                                kBadBase64, "Fehler in decodeBase64"},
                      InputCase{"payload Base64 of something else than DER", "<Nutzdaten>YWJj</Nutzdaten>", "x", "x",
                                273, kBadPkcs7, "Fehler in P7"},
                      InputCase{"certificate with a character outside Base64", "<Nutzdaten>{data}</Nutzdaten>", "MII-",
                                "!", 275, "Fehler im Zertifikat", "Fehler im Zertifikat"},
                      InputCase{"certificate Base64 of something else", "<Nutzdaten>{data}</Nutzdaten>", "YWJj",
                                "{key}", 275, "Fehler im Zertifikat", "Fehler im Zertifikat"},
                      InputCase{"key with a character outside Base64", "<Nutzdaten>{data}</Nutzdaten>", "{cert}",
                                "{key}!", 275, "Fehler bei Dekodierung des PK", "Fehler bei Dekodierung des PK"},
                      InputCase{"key Base64 of something else", "<Nutzdaten>{data}</Nutzdaten>", "{cert}", "YWJj", 275,
                                "Fehler im PK", "Fehler im PK"},
                      InputCase{"plain data", "<Nutzdaten>{data}</Nutzdaten>", "{cert}", "{key}", 275,
                                "Data is not Enveloped", "Data is not Enveloped"},
                      InputCase{"signed data", "<Nutzdaten>{signed}</Nutzdaten>", "{cert}", "{key}", 275,
                                "Data is not Enveloped", "Data is not Enveloped"},
                      InputCase{"encrypted data", "<Nutzdaten>{encrypted}</Nutzdaten>", "{cert}", "{key}", 275,
                                "Data is not Enveloped", "Data is not Enveloped"}),
    caseName);

}  // namespace
