// Telling a sealed sending document from others, and a transport-key
// certificate from the other texts a user may hand over: keys made by the
// openssl tool and by the library, PEM texts and damaged DER.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document_checks.h"
#include "library_calls.h"
#include "support/base64.h"
#include "support/files.h"

namespace {

// A sending document in the shape `tolma seal` gives, with `supplier` and
// `dataPart` as the contents of the two encrypted elements.
std::string sendingDocument(const std::string& supplier, const std::string& dataPart) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Varnek><TransferHeader><DatenLieferant>" + supplier +
         "</DatenLieferant></TransferHeader><DatenTeil>" + dataPart + "</DatenTeil></Varnek>\n";
}

// The line end splits it into 48 and 20 characters, 17 whole groups of four once it is skipped.
const std::string kBase64 = "MIAGCSqGSIb3DQEHA6CAMIACAQAxggE0MIIBMAIBADCBlzCB\nkTELMAkGA1UEBhMCREU=";

TEST(SealedDocument, BothPartsMustBeBase64ForADocumentToCountAsSealed) {
  struct Case {
    const char* why;
    std::string document;
    std::string problem;  // empty: sealed
  };
  // Being sealed takes more than the right letters: "Hallo" has five characters and so no whole
  // groups, "Q===" has four but too much padding, and "QU==QUJD" goes on after its padding. An
  // element without its end tag is treated as absent, while <DatenTeil/> is present but empty and,
  // being the first, decides the result. The supplier's name uses the octal \374 because the d
  // after it would be read as part of a hex escape.
  const Case cases[] = {
      {"both parts Base64", sendingDocument("QUJD", kBase64), ""},
      {"blanks, tabs and CR LF line ends around and between the lines",
       sendingDocument(" QUJD\r\n\tREVG ", "\r\n  TWFu\r\n  TWFu\r\n"), ""},
      {"no data part", "<Varnek><DatenLieferant>QUJD</DatenLieferant></Varnek>", "it has no <DatenTeil> element"},
      {"a data part without its end", "<DatenLieferant>QUJD</DatenLieferant><DatenTeil>QUJD",
       "it has no <DatenTeil> element"},
      {"a plain data part", sendingDocument("QUJD", "<Monatsbericht>\xE4</Monatsbericht>"),
       "its data part is not encrypted"},
      {"an empty data part", sendingDocument("QUJD", ""), "its data part is not encrypted"},
      {"a data part of blanks", sendingDocument("QUJD", " \n "), "its data part is not encrypted"},
      {"an empty data-part element", "<DatenLieferant>QUJD</DatenLieferant><DatenTeil/><DatenTeil>QUJD</DatenTeil>",
       "its data part is not encrypted"},
      {"plain text of Base64 letters alone, but no whole groups", sendingDocument("QUJD", "Hallo"),
       "its data part is not encrypted"},
      {"padding in the middle", sendingDocument("QUJD", "QU==QUJD"), "its data part is not encrypted"},
      {"three padding characters", sendingDocument("QUJD", "Q==="), "its data part is not encrypted"},
      {"a character outside the alphabet", sendingDocument("QUJD", "QUJD-UJD"), "its data part is not encrypted"},
      {"only the first data part counts", sendingDocument("QUJD", "<a/>") + "<DatenTeil>QUJD</DatenTeil>",
       "its data part is not encrypted"},
      {"no data supplier", "<Varnek><DatenTeil>QUJD</DatenTeil></Varnek>", "it has no <DatenLieferant> element"},
      {"a plain data supplier", sendingDocument("Gebr\374der K\xFChn &amp; S\xF6hne OHG", kBase64),
       "its data supplier is not encrypted"},
      {"an empty data supplier", sendingDocument("", kBase64), "its data supplier is not encrypted"},
  };
  for (const Case& document : cases) {
    // Filled beforehand so that each refusal must set its own text. For a sealed document the
    // content of problem isn't checked.
    std::string problem = "left over";
    EXPECT_EQ(isSealedSendingDocument(document.document, &problem), document.problem.empty()) << document.why;
    if (!document.problem.empty()) {
      EXPECT_EQ(problem, document.problem) << document.why;
    }
  }
}

// The library's own documents: the one `tolma seal` makes counts as sealed,
// the transfer document it came from does not.
TEST(SealedDocument, TheLibrarysSendingDocumentIsSealedAndItsTransferDocumentIsNot) {
  Tolma library(loadTolma(TOLMA_LIBRARY_FILE));
  HeaderValues header{"Meldung", "Monatsbericht", "send-Auth", "482913706", "48213", "Gebr\374der K\xFChn", {}};
  const std::string transfer =
      library.makeTransferDocument("<Anmeldung><DatenTeil><Betrag>9160.47</Betrag></DatenTeil></Anmeldung>", header);
  std::string problem;
  EXPECT_FALSE(isSealedSendingDocument(transfer, &problem));
  EXPECT_EQ(problem, "its data part is not encrypted");
  SessionKey key;
  // Made from the very transfer document that was just turned down, so the change of answer comes
  // from the sealing step alone.
  const std::string sending = library.makeSendingDocument(transfer, &key);
  EXPECT_TRUE(isSealedSendingDocument(sending, &problem)) << problem << "\n" << sending;
}

// Runs a shell command in `folder`; fails the test when it fails.
std::string shell(const TempDir& folder, const std::string& command) {
  std::string output;
  EXPECT_EQ(runCommand("cd '" + folder.path() + "' && " + command, &output), 0) << command;
  return output;
}

// Generates one RSA key and its certificate for the whole suite and writes them in several
// encodings. The tests only read these files, so they don't depend on each other's order.
class TransportKeyForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    // Each command needs k.pem or c.pem from the first one. They are joined with && so that a
    // failing step makes the whole chain fail, which matters because most error output is
    // discarded. The openssl tool must be on the PATH.
    shell(*folder_,
          "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Test -keyout k.pem -out c.pem 2>/dev/null && "
          "openssl x509 -in c.pem -outform DER -out c.der && openssl rsa -in k.pem -traditional -outform DER "
          "-out k.der 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in k.pem -outform DER -out k8.der && "
          "openssl rsa -in k.pem -pubout -outform DER -out pub.der 2>/dev/null && "
          "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out rsapub.der 2>/dev/null");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // Usable only between SetUpTestSuite and TearDownTestSuite, while folder_ points to the folder.
  static std::string file(const std::string& name) { return readFile(folder_->file(name)); }

  // Static because GoogleTest builds a new fixture object for each test; owned by the suite,
  // created in SetUpTestSuite and deleted in TearDownTestSuite.
  static TempDir* folder_;
};
TempDir* TransportKeyForms::folder_ = nullptr;

TEST_F(TransportKeyForms, KeysOfTheOpensslToolAreToldApart) {
  // Shows that toBase64Lines breaks lines as base64 -w64 does, apart from the final line feed. The
  // rows below rely on this when they use the helper instead of the tool.
  EXPECT_EQ(shell(*folder_, "openssl x509 -in c.pem -outform DER | base64 -w64"), toBase64Lines(file("c.der")) + "\n");
  struct Case {
    const char* why;
    std::string text;
    TransportKeyForm form;
  };
  const std::string certificate = toBase64Lines(file("c.der"));
  std::string oneLine = certificate;
  oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
  std::string crlf;
  for (const char character : certificate) {
    // Turns each line feed into CR LF. The helper's text has no final line end, so the table row
    // adds one.
    crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
  }
  // The outer shape alone can't decide these: a public key in DER starts with two nested SEQUENCEs
  // like a certificate, and a PKCS#1 public key starts with an INTEGER inside a SEQUENCE like a
  // private key. Both must still come out as kNotAKey. PEM is recognised as a form of its own,
  // whether it holds a certificate or a private key.
  const Case cases[] = {
      {"the certificate", shell(*folder_, "openssl x509 -in c.pem -outform DER | base64 -w64"),
       TransportKeyForm::kCertificate},
      {"the certificate on one line", oneLine, TransportKeyForm::kCertificate},
      {"the certificate with CR LF line ends", crlf + "\r\n", TransportKeyForm::kCertificate},
      {"the PKCS#1 private key",
       shell(*folder_,
             "openssl rsa -in k.pem -traditional -outform DER 2>/dev/null | "
             "base64 -w64"),
       TransportKeyForm::kPrivateKey},
      {"the PKCS#8 private key", toBase64Lines(file("k8.der")), TransportKeyForm::kPrivateKey},
      {"the certificate in PEM", file("c.pem"), TransportKeyForm::kPem},
      {"the private key in PEM", file("k.pem"), TransportKeyForm::kPem},
      {"the public key", toBase64Lines(file("pub.der")), TransportKeyForm::kNotAKey},
      {"the PKCS#1 public key", toBase64Lines(file("rsapub.der")), TransportKeyForm::kNotAKey},
  };
  for (const Case& text : cases) {
    EXPECT_EQ(transportKeyForm(text.text), text.form) << text.why;
  }
}

TEST_F(TransportKeyForms, DamagedOrForeignDerIsNoKey) {
  const std::string der = file("c.der");
  // An ASSERT, since the edits below make sense only if byte 0 is the SEQUENCE tag 0x30 and byte 1
  // is 0x82, meaning that the length follows in two bytes.
  ASSERT_EQ(der.compare(0, 2, "\x30\x82"), 0) << "a certificate with a two-byte length";
  std::string indefinite = der;
  // 0x80 announces an indefinite length, which BER allows and DER forbids.
  indefinite[1] = '\x80';
  std::string longLength = der;
  // 0x85 claims that five length bytes follow, so bytes of the content would be read as part of
  // the length.
  longLength[1] = '\x85';
  struct Case {
    const char* why;
    std::string text;
    TransportKeyForm form;
  };
  // The handmade rows pass an explicit size because some contain NUL bytes. In 30 05 30 03 02 01
  // 01 the lengths fit: 5 bytes after the outer header, 3 after the inner one, and so this tiny
  // value counts as a certificate by structure alone. In 30 03 02 05 00 the INTEGER claims 5 bytes
  // where one is left. The text cut at 100 characters keeps 64 + 35 = 99 Base64 characters and a
  // line feed, which is no multiple of four.
  const Case cases[] = {
      {"one byte short", toBase64Lines(der.substr(0, der.size() - 1)), TransportKeyForm::kNotAKey},
      {"one byte too many", toBase64Lines(der + std::string(1, '\0')), TransportKeyForm::kNotAKey},
      {"an indefinite length", toBase64Lines(indefinite), TransportKeyForm::kNotAKey},
      {"a length of five bytes", toBase64Lines(longLength), TransportKeyForm::kNotAKey},
      {"cut off in the Base64", toBase64Lines(der).substr(0, 100), TransportKeyForm::kNotAKey},
      {"a character outside the alphabet", "!" + toBase64Lines(der), TransportKeyForm::kNotAKey},
      {"short lengths: SEQUENCE { SEQUENCE { INTEGER 1 } }",
       toBase64Lines(std::string("\x30\x05\x30\x03\x02\x01\x01", 7)), TransportKeyForm::kCertificate},
      {"short lengths: SEQUENCE { INTEGER 0 }", toBase64Lines(std::string("\x30\x03\x02\x01\x00", 5)),
       TransportKeyForm::kPrivateKey},
      {"an inner length beyond the outer one", toBase64Lines(std::string("\x30\x03\x02\x05\x00", 5)),
       TransportKeyForm::kNotAKey},
      {"SEQUENCE { INTEGER 5 }", toBase64Lines(std::string("\x30\x03\x02\x01\x05", 5)), TransportKeyForm::kNotAKey},
      {"SEQUENCE { OID }: signed or enveloped data",
       toBase64Lines(std::string("\x30\x0B\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 13)),
       TransportKeyForm::kNotAKey},
      {"an empty SEQUENCE", toBase64Lines(std::string("\x30\x00", 2)), TransportKeyForm::kNotAKey},
      {"a SET, not a SEQUENCE", toBase64Lines(std::string("\x31\x03\x02\x01\x00", 5)), TransportKeyForm::kNotAKey},
      {"Base64 of text", toBase64Lines("hello world"), TransportKeyForm::kNotAKey},
      {"plain text", "my certificate", TransportKeyForm::kNotAKey},
      {"nothing", "", TransportKeyForm::kNotAKey},
      {"line ends only", "\r\n\n", TransportKeyForm::kNotAKey},
      {"a PEM line alone", "-----BEGIN PUBLIC KEY-----", TransportKeyForm::kPem},
  };
  for (const Case& text : cases) {
    EXPECT_EQ(transportKeyForm(text.text), text.form) << text.why;
  }
}

// Repeats the distinction with keys the library makes itself, so that its output and
// transportKeyForm can't drift apart unnoticed.
TEST(LibraryTransportKey, TheCertificateAndThePrivateKeyAreToldApart) {
  Tolma library(loadTolma(TOLMA_LIBRARY_FILE));
  TransportKeySubject subject;
  subject.commonName = "Test";
  const TransportKey key = library.makeTransportKey(subject);
  // Only the certificate is added to the failure output; the check of the private key prints no
  // key text.
  EXPECT_EQ(transportKeyForm(key.certificate), TransportKeyForm::kCertificate) << key.certificate;
  EXPECT_EQ(transportKeyForm(key.privateKey), TransportKeyForm::kPrivateKey);
}

TEST(TransportKeyProblems, EachSaysWhereTheCertificateComesFrom) {
  const std::string path = "keys/transport.txt";
  // An empty description means that there is no problem, so a caller can test for that.
  EXPECT_EQ(describeTransportKeyProblem(TransportKeyForm::kCertificate, path), "");
  EXPECT_EQ(describeTransportKeyProblem(TransportKeyForm::kPrivateKey, path),
            path +
                " holds a private key: the transport key sent with a filing is the certificate that tolma keygen "
                "wrote with --cert-out; the private key never leaves this machine");
  EXPECT_EQ(describeTransportKeyProblem(TransportKeyForm::kPem, path),
            path +
                " is in PEM form; the transport key is the certificate text that tolma keygen writes with "
                "--cert-out (Base64 DER without the BEGIN/END lines)");
  const std::string notAKey = describeTransportKeyProblem(TransportKeyForm::kNotAKey, path);
  // Only the start of the message and the mention of --cert-out are fixed here; the wording
  // between them may change without breaking the test.
  EXPECT_EQ(notAKey.rfind(path + " holds no transport-key certificate", 0), 0u) << notAKey;
  EXPECT_NE(notAKey.find("--cert-out"), std::string::npos) << notAKey;
}

}  // namespace
