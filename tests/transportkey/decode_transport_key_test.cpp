// NivraDecodeVarnekXML_ND through the exported interface, on payloads that
// the openssl tool enveloped.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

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
#include "support/gzip.h"
#include "support/openssl_owners.h"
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

// What a call gives back when the certificate and the private key are read
// the generic way (d2i_X509 each time, d2i_AutoPrivateKey) and the steps
// after run as the library runs them: the reference for the library's
// faster reading of the same texts. Only for payloads that parse as PKCS#7
// and texts that are Base64.
struct Outcome {
  int code = 0;
  std::string message;
  std::string result;
};

std::string decodeFailureMessage() {
  const char* file = nullptr;
  int line = 0;
  const char* data = nullptr;
  int flags = 0;
  if (ERR_peek_last_error_all(&file, &line, nullptr, &data, &flags) == 0) {
    file = nullptr;
    line = 0;
    data = nullptr;
    flags = 0;
  }
  return "Fehler in Decode: File " + std::string(file != nullptr && file[0] != '\0' ? file : "NA") + ", Zeile " +
         std::to_string(line) + ", Remark: " + (data != nullptr ? data : "") +
         ", Flags: " + std::to_string((flags & ERR_TXT_STRING) != 0 ? flags : 0);
}

Outcome genericReading(const std::string& payloadDer, const std::string& certificateDer, const std::string& keyDer) {
  ERR_clear_error();
  const auto bytes = [](const std::string& der) { return reinterpret_cast<const unsigned char*>(der.data()); };
  const unsigned char* cursor = bytes(payloadDer);
  const peer::Pkcs7 envelope(d2i_PKCS7(nullptr, &cursor, static_cast<long>(payloadDer.size())));
  cursor = bytes(certificateDer);
  const peer::Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size())));
  if (!envelope) {
    return {273, "the reference payload does not parse", ""};
  }
  if (!certificate) {
    return {275, "Fehler im Zertifikat", ""};
  }
  cursor = bytes(keyDer);
  const peer::Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(keyDer.size())));
  if (!key) {
    return {275, "Fehler im PK", ""};
  }
  if (OBJ_obj2nid(envelope->type) != NID_pkcs7_enveloped) {
    return {275, "Data is not Enveloped", ""};
  }
  const peer::Bio stream(PKCS7_dataDecode(envelope.get(), key.get(), nullptr, certificate.get()));
  if (!stream) {
    return {275, decodeFailureMessage(), ""};
  }
  std::string content;
  char chunk[4096];
  for (int got = BIO_read(stream.get(), chunk, sizeof chunk); got > 0;
       got = BIO_read(stream.get(), chunk, sizeof chunk)) {
    content.append(chunk, static_cast<size_t>(got));
  }
  bool complete = false;
  const std::string plain = gunzipFirstMember(content, size_t{1} << 24, &complete);
  if (!complete) {
    return {275, kUndecryptable, ""};
  }
  return {0, "", document(plain.substr(0, plain.find('\0')))};
}

// The DER of `sequenceBody` wrapped in a SEQUENCE with a short length.
std::string sequence(const std::string& body) { return std::string("\x30", 1) + static_cast<char>(body.size()) + body; }

// Small INTEGERs, one byte each.
std::string integers(std::initializer_list<int> values) {
  std::string body;
  for (const int value : values) {
    body += std::string("\x02\x01", 2) + static_cast<char>(value);
  }
  return body;
}

// Keys and certificates of every shape the generic reading tells apart,
// each with payloads enveloped for the transport key, for another key and
// plain data: the library answers each as the generic reading does, its
// trace included. The certificates alternate, more of them than the library
// keeps, so that kept and newly parsed ones both come up.
TEST_F(DecodeTransportKey, KeysAndCertificatesReadAsTheGenericReadingReadsThem) {
  const std::string keyDer = fromBase64(keyText_);
  const std::string certificateDer = readFile(file("transport.der"));
  const ToolKey other = makeToolKey(dir_->path(), "generic-other", 1024);
  writeFile(file("transport.key.der"), keyDer);
  const auto converted = [](const std::string& command) {
    tool(command + " -outform DER -out " + file("converted.der") + " 2>/dev/null");
    return readFile(file("converted.der"));
  };
  const std::string pkcs8 = converted("openssl pkcs8 -topk8 -nocrypt -inform DER -in " + file("transport.key.der"));
  const std::string threePrimes = converted(
      "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_primes:3 2>/dev/null | openssl "
      "rsa "
      "-traditional");
  tool("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out " + file("dsa.params") +
       " 2>/dev/null");
  const std::string dsa =
      converted("openssl genpkey -paramfile " + file("dsa.params") + " 2>/dev/null | openssl pkey -traditional");
  const std::string ec = converted(
      "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 2>/dev/null | openssl pkey -traditional");
  const std::string smallRsa = sequence(integers({0, 33, 3, 7, 3, 11, 1, 3, 2}));
  const struct {
    const char* why;
    std::string der;
  } keys[] = {
      {"the transport key", keyDer},
      {"the other key", fromBase64(other.keyText)},
      {"the transport key as PKCS#8", pkcs8},
      {"the transport key with trailing bytes", keyDer + std::string("\0\x05", 2)},
      {"a three-prime RSA key", threePrimes},
      {"a DSA key", dsa},
      {"an EC key", ec},
      {"six small integers (DSA-shaped)", sequence(integers({0, 1, 2, 3, 4, 5}))},
      {"nine small integers (RSA-shaped)", smallRsa},
      {"nine integers, a negative one", sequence(integers({0, 0xf1, 3, 7, 3, 11, 1, 3, 2}))},
      {"nine integers, version 1", sequence(integers({1, 33, 3, 7, 3, 11, 1, 3, 2}))},
      {"nine integers, a length in long form", std::string("\x30\x81", 2) + smallRsa.substr(1)},
      {"ten integers", sequence(integers({0, 33, 3, 7, 3, 11, 1, 3, 2, 5}))},
      {"nine integers in an indefinite length", std::string("\x30\x80", 2) + smallRsa.substr(2) + std::string(2, '\0')},
      {"not DER", "abc"},
  };
  const struct {
    const char* why;
    std::string der;
  } certificates[] = {
      {"the transport certificate", certificateDer},
      {"the other certificate", fromBase64(other.certificateText)},
      {"the transport certificate with one trailing byte", certificateDer + "1"},
      {"the transport certificate again", certificateDer},
      {"with two trailing bytes", certificateDer + "22"},
      {"with three trailing bytes", certificateDer + "333"},
      {"with four trailing bytes", certificateDer + "4444"},
      {"not DER", "abc"},
  };
  const std::string plain = plainText(300);
  const std::string content = gzipMember(plain);
  const struct {
    const char* why;
    std::string der;
  } payloads[] = {
      {"enveloped for the transport key", envelopeFor(content, certificateDer)},
      {"enveloped for the other key", envelopeFor(content, fromBase64(other.certificateText))},
      {"plain data", fromBase64(base64OfFile([&] {
         writeFile(file("inhalt"), "Inhalt");
         tool("openssl cms -data_create -binary -outform DER -in " + file("inhalt") + " -out " + file("data.der"));
         return file("data.der");
       }()))},
  };
  int decrypted = 0;
  for (const auto& key : keys) {
    for (const auto& certificate : certificates) {
      for (const auto& payload : payloads) {
        SCOPED_TRACE(std::string(key.why) + ", " + certificate.why + ", " + payload.why);
        const Outcome expected = genericReading(payload.der, certificate.der, key.der);
        const std::string xml = document(toBase64Lines(payload.der));
        const std::string trace = traceInto(*dir_);
        const Decoded decoded =
            decode(xml.c_str(), toBase64Line(certificate.der).c_str(), toBase64Line(key.der).c_str());
        EXPECT_EQ(decoded.status.code, expected.code);
        EXPECT_EQ(decoded.status.text(), expected.message);
        EXPECT_EQ(decoded.result, expected.result);
        decrypted += decoded.status.code == 0 ? 1 : 0;
        const std::vector<std::string> lines = traceLines(trace);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "Aufruf: NivraDecodeVarnekXML_ND");
        EXPECT_EQ(lines.back(), "Return von NivraDecodeVarnekXML_ND");
        if (expected.code == 275 && expected.message.rfind("Fehler in Decode", 0) == 0) {
          EXPECT_EQ(lineAfter(lines, "problems decoding"), expected.message);
          EXPECT_EQ(lineAfter(lines, expected.message), "Fehler 275 erzeugt." + expected.message);
        } else if (expected.code == 275 && expected.message != kUndecryptable) {
          EXPECT_EQ(lineAfter(lines, expected.message), "Fehler 275 erzeugt." + expected.message);
        }
      }
    }
  }
  // The transport key in each of its three readable forms, with each form
  // of its certificate, and the other pair.
  EXPECT_EQ(decrypted, 3 * 6 + 1);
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
