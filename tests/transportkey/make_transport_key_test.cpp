// MakeTransportKey through the exported interface, with the openssl tool
// judging the certificate and the private key it hands out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/tolma_library.h"
#include "transportkey/openssl_tool.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Calls the exported MakeTransportKey with up to six subject values and checks what comes back by
// running openssl on it, so the library does not vouch for itself. makeKey makes the call, copies
// the returned texts and decodes them into DER files; the paths in MadeKey then go into tool
// commands and nameAttributes. Those files lie in a TempDir the test creates, which has to outlive
// their use. The failure test bypasses makeKey, because it must watch the key variable itself.
struct Subject {
  const char* commonName;
  const char* email;
  const char* organisation;
  const char* unit;
  const char* locality;
  const char* country;
};

// One call, with the certificate and key written out as DER files.
struct MadeKey {
  Status status;
  std::string certificateText;
  std::string certificateDer;  // path
  bool keyWritten = false;
  std::string keyText;
  std::string keyDer;  // path
};

MadeKey makeKey(const TempDir& dir, const Subject& subject, bool withKey = true) {
  MadeKey made;
  char* key = nullptr;
  Result certificate(TOLMA_FN(MakeTransportKey)(&made.status.code, made.status.message(), &made.status.length,
                                                subject.commonName, subject.email, subject.organisation, subject.unit,
                                                subject.locality, subject.country, withKey ? &key : nullptr));
  Result keyOwner(key);
  made.certificateText = certificate.text();
  made.keyWritten = key != nullptr;
  made.keyText = keyOwner.text();
  made.certificateDer = dir.file("certificate.der");
  made.keyDer = dir.file("key.der");
  // A failed call yields no text, so no file is written although the path is set. Tests check the
  // status or the text before handing the path to the tool.
  if (!made.certificateText.empty()) {
    derFromBase64(made.certificateText, made.certificateDer);
  }
  if (!made.keyText.empty()) {
    derFromBase64(made.keyText, made.keyDer);
  }
  return made;
}

std::string yyyymmdd(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

// Both lists, once for the issuer and once for the subject.
Attributes twice(const Attributes& names) {
  Attributes both = names;
  both.insert(both.end(), names.begin(), names.end());
  return both;
}

TEST(MakeTransportKey, CertificateAndKeyAsTheToolReadsThem) {
  TempDir dir;
  const MadeKey made =
      makeKey(dir, {"M\xfcller", "info@example.org", "Beispiel GmbH", "Steuer (Abt. 2)", "K\xf6ln", "DE"});
  EXPECT_EQ(made.status.code, 0);
  EXPECT_EQ(made.status.text(), "");
  EXPECT_EQ(made.status.length, 0);
  ASSERT_FALSE(made.certificateText.empty());
  ASSERT_TRUE(made.keyWritten);

  const std::string text = tool("openssl x509 -inform DER -in " + made.certificateDer + " -noout -text");
  EXPECT_NE(text.find("Version: 1 (0x0)"), std::string::npos) << text;
  EXPECT_NE(text.find("Signature Algorithm: md5WithRSAEncryption"), std::string::npos) << text;
  EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos) << text;
  EXPECT_NE(text.find("Exponent: 65537 (0x10001)"), std::string::npos) << text;
  EXPECT_NE(text.find("Not After : Dec 31 22:59:59 9999 GMT"), std::string::npos) << text;

  // The version field is in the encoding although it holds its default.
  const std::string der = readFile(made.certificateDer);
  ASSERT_GT(der.size(), 13u);
  // 0x30 0x82 is a SEQUENCE whose length takes two more bytes, a header of four. The outer one
  // starts at 0, the inner one at 4, and the inner contents at 8.
  EXPECT_EQ(der.substr(0, 2), "\x30\x82");
  EXPECT_EQ(der.substr(4, 2), "\x30\x82");
  // Tag [0] with three content bytes, then INTEGER 0, which means version 1. The explicit length 5
  // is needed because the literal ends in a zero byte that a plain C string would lose.
  EXPECT_EQ(der.substr(8, 5), std::string("\xa0\x03\x02\x01\x00", 5));

  // Self-signed: issuer equals subject and the signature verifies.
  const std::string pem = dir.file("certificate.pem");
  // openssl verify gets one file as both authority and certificate. -check_ss_sig is needed since
  // the signature of a trusted self-signed certificate is otherwise not checked.
  tool("openssl x509 -inform DER -in " + made.certificateDer + " -out " + pem);
  EXPECT_NE(tool("openssl verify -check_ss_sig -CAfile " + pem + " " + pem).find(": OK"), std::string::npos);

  EXPECT_EQ(nameAttributes(made.certificateDer), twice({{"commonName", "T61STRING"},
                                                        {"emailAddress", "IA5STRING"},
                                                        {"organizationName", "PRINTABLESTRING"},
                                                        {"organizationalUnitName", "PRINTABLESTRING"},
                                                        {"localityName", "T61STRING"},
                                                        {"countryName", "PRINTABLESTRING"}}));
  // T61String (tag 0x14) carrying the Latin-1 byte of the umlaut.
  EXPECT_NE(der.find(std::string("\x14\x06M\xfcller")), std::string::npos);
  // The second byte is the length: K, 0xf6, l and n make 4. The hex escape ends at l only because
  // that is no hex digit; a letter from a to f there would join it.
  EXPECT_NE(der.find(std::string("\x14\x04K\xf6ln")), std::string::npos);

  // The private key is a PKCS#1 RSAPrivateKey (nine INTEGERs, no algorithm
  // identifier), consistent, and belongs to the certificate.
  EXPECT_EQ(tool("openssl rsa -inform DER -in " + made.keyDer + " -check -noout"), "RSA key ok\n");
  const std::string keyListing = tool("openssl asn1parse -inform DER -in " + made.keyDer);
  size_t integers = 0;
  // Depth 1 is what lies directly in the outer SEQUENCE. A key wrapped in PKCS#8 would show a
  // SEQUENCE and an OCTET STRING there and fail the type check; the count catches a missing or
  // extra number.
  for (size_t at = keyListing.find("d=1"); at != std::string::npos; at = keyListing.find("d=1", at + 1)) {
    EXPECT_EQ(keyListing.compare(keyListing.find("prim: ", at), 13, "prim: INTEGER"), 0) << keyListing;
    ++integers;
  }
  EXPECT_EQ(integers, 9u);
  EXPECT_EQ(tool("openssl rsa -inform DER -in " + made.keyDer + " -noout -modulus"),
            tool("openssl x509 -inform DER -in " + made.certificateDer + " -noout -modulus"));

  // Texts in the library's Base64 form: no line end after the last line.
  EXPECT_NE(made.certificateText.back(), '\n');
  EXPECT_NE(made.keyText.back(), '\n');
}

TEST(MakeTransportKey, LeavesOutUnusableValues) {
  const std::string longest64(64, 'a');
  const std::string longest128(128, 'b');
  const std::string email128 = std::string(116, 'c') + "@example.org";
  const std::string tooLong65(65, 'a');
  const std::string tooLong129(129, 'b');
  const struct {
    const char* why;
    Subject subject;
    Attributes expected;
  } cases[] = {
      {"every value at its longest, all printable",
       {longest64.c_str(), email128.c_str(), "'()+,-./:=? Az09", longest64.c_str(), longest128.c_str(), "de"},
       {{"commonName", "PRINTABLESTRING"},
        {"emailAddress", "IA5STRING"},
        {"organizationName", "PRINTABLESTRING"},
        {"organizationalUnitName", "PRINTABLESTRING"},
        {"localityName", "PRINTABLESTRING"},
        {"countryName", "PRINTABLESTRING"}}},
      {"too long, umlaut in the e-mail address, empty, null, three-letter country",
       {tooLong65.c_str(), "m\xfc@example.org", "", "Unit", nullptr, "DEU"},
       {{"organizationalUnitName", "PRINTABLESTRING"}}},
      {"characters outside PrintableString: T61String, but never for the country",
       {"a&b", "x@y", "Tab\there", "O_U", tooLong129.c_str(), "D\xfc"},
       {{"commonName", "T61STRING"},
        {"emailAddress", "IA5STRING"},
        {"organizationName", "T61STRING"},
        {"organizationalUnitName", "T61STRING"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    TempDir dir;
    const MadeKey made = makeKey(dir, row.subject);
    // Leaving a value out is no error: the call still succeeds, and the second row ends with one
    // of its six values in each name.
    EXPECT_EQ(made.status.code, 0);
    ASSERT_FALSE(made.certificateText.empty());
    EXPECT_EQ(nameAttributes(made.certificateDer), twice(row.expected));
  }
}

TEST(MakeTransportKey, WithoutKeyVariableReturnsTheCertificateAlone) {
  TempDir dir;
  const MadeKey made = makeKey(dir, {"CN", nullptr, nullptr, nullptr, nullptr, nullptr}, false);
  EXPECT_EQ(made.status.code, 0);
  ASSERT_FALSE(made.certificateText.empty());
  // The output is ignored; the tool throws when openssl cannot parse the file, and that is the
  // check.
  tool("openssl x509 -inform DER -in " + made.certificateDer + " -noout");
  EXPECT_EQ(nameAttributes(made.certificateDer), twice({{"commonName", "PRINTABLESTRING"}}));
}

TEST(MakeTransportKey, SerialAndStartComeFromTheLocalDate) {
  // A zone thirteen hours away from UTC, on the side that puts the local
  // date on another day than the UTC date right now.
  const std::time_t start = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&start, &utc);
  // POSIX zone signs run backwards: XYZ-13 is 13 hours ahead of UTC. At 12:00 UTC it is 01:00 on
  // the next day there; at 11:00 UTC, XYZ+13 gives 22:00 on the day before.
  setenv("TZ", utc.tm_hour >= 12 ? "XYZ-13" : "XYZ+13", 1);
  // localtime_r need not look at TZ by itself, so the new zone is loaded here before yyyymmdd
  // runs.
  tzset();
  char utcDate[16];
  std::strftime(utcDate, sizeof utcDate, "%Y%m%d", &utc);

  TempDir dir;
  const std::string before = yyyymmdd(std::time(nullptr));
  const MadeKey made = makeKey(dir, {"Datum", nullptr, nullptr, nullptr, nullptr, nullptr});
  const std::string after = yyyymmdd(std::time(nullptr));
  // Were the two dates equal, a serial taken from UTC would pass unnoticed.
  ASSERT_NE(before, utcDate);
  ASSERT_EQ(made.status.code, 0);

  const std::string serial = tool("openssl x509 -inform DER -in " + made.certificateDer + " -noout -text");
  const std::string listing = tool("openssl asn1parse -inform DER -in " + made.certificateDer);
  bool matched = false;
  for (const std::string& date : {before, after}) {
    // Serial and start must fit the same date. With a local date in 2031 the start has to read
    // 20310101000000Z, the first of January of that year; the blank after the serial keeps a
    // longer number from matching.
    matched = matched || (serial.find("Serial Number: " + date + " ") != std::string::npos &&
                          listing.find("GENERALIZEDTIME   :" + date.substr(0, 4) + "0101000000Z") != std::string::npos);
  }
  EXPECT_TRUE(matched) << "local dates " << before << "/" << after << "\n" << serial << listing;
  EXPECT_NE(listing.find("GENERALIZEDTIME   :99991231225959Z"), std::string::npos);
}

// The outcome of one MakeTransportKey call under an OpenSSL configured with
// the null provider alone, which has no RSA to offer.
std::string failedCallOutcome() {
  std::string outcome;
  {
    TempDir dir;
    writeFile(dir.file("openssl.cnf"),
              "openssl_conf = openssl_init\n[openssl_init]\nproviders = providers\n"
              "[providers]\nnull = null_provider\n[null_provider]\nactivate = 1\n");
    setenv("OPENSSL_CONF", dir.file("openssl.cnf").c_str(), 1);
    Status status;
    status.code = 0;
    // key starts at the address of a local, not at null, so that even a null written by the
    // library shows as a change.
    char sentinel = 0;
    char* key = &sentinel;
    Result certificate(TOLMA_FN(MakeTransportKey)(&status.code, status.message(), &status.length, "CN", nullptr,
                                                  nullptr, nullptr, nullptr, "DE", &key));
    outcome = "code " + std::to_string(status.code) + ", message " + status.text() + ", result " +
              (certificate.isNull() ? "null" : "'" + certificate.text() + "'") + ", key " +
              (key == &sentinel ? "untouched" : "written");
    if (key != &sentinel) {
      Result written(key);
    }
  }
  return outcome;
}

// OpenSSL reads its configuration once per process, so the call runs in a
// process of its own whatever ran before it.
TEST(MakeTransportKeyDeathTest, FailureIsReportedAndLeavesTheKeyVariableAlone) {
  // The threadsafe style starts the test program anew for the child instead of only forking, so no
  // OpenSSL state is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 even though the call failed; the outcome travels over stderr, where the
  // text is matched as a pattern. A result of '' is an empty string, as against null.
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "%s\n", failedCallOutcome().c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "code 291, message Unbenannter Fehler, result '', key untouched");
}

}  // namespace
