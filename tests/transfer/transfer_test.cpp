// NivraTransfer through the exported interface, against the local clearing
// service on loopback (and tinyproxy where proxies are tested).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "clearing_service_runner.h"
#include "filing.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/peer_crypto.h"
#include "support/tinyproxy_runner.h"

namespace {

const std::string kDataPart = "<Steuerfall><Betrag>1234,56</Betrag><Name>M&amp;M</Name></Steuerfall>";
// How a refusal document begins.
const std::string kRefusalStart =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><Varnek><TransferHeader version=\"8\">";

// The transport key texts MakeTransportKey hands out; made once per process,
// since generating the RSA key is the slow part.
struct TransportKey {
  std::string certificate;
  std::string privateKey;
};
const TransportKey& sharedTransportKey() {
  static const TransportKey made = [] {
    Status status;
    char* privateKey = nullptr;
    Result certificate(TOLMA_FN(MakeTransportKey)(&status.code, status.message(), &status.length, "K\374hn Buchhaltung",
                                                  "buchhaltung@example.invalid", kSupplier, nullptr, nullptr, "DE",
                                                  &privateKey));
    Result key(privateKey);
    EXPECT_EQ(status.code, 0) << status.text();
    return TransportKey{certificate.text(), key.text()};
  }();
  return made;
}

// The notice the service envelops for a transport key.
std::string noticeFor(const std::string& supplier) {
  return "<Mitteilung><Betreff>Monatsbericht verbucht</Betreff><Text>Die Meldung von " + supplier +
         " wurde verbucht.</Text></Mitteilung>";
}

// Base64 in lines of 64 as PEM, for the openssl tool.
std::string pem(const std::string& label, const std::string& base64) {
  return "-----BEGIN " + label + "-----\n" + base64 + "\n-----END " + label + "-----\n";
}

size_t countOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { clearProxyEnvironment(); }
  void traceTo(int level = 0) {
    const std::string levelText = std::to_string(level);
    ASSERT_EQ(initSettings({"TraceFile", trace_.c_str(), "TraceLevel", levelText.c_str()}).code, 0);
  }
  std::string trace() const { return readFile(trace_); }

  TempDir dir_;
  std::string trace_ = dir_.file("trace.txt");
};

TEST_F(Transfer, WholeFilingRoundTripsThroughTheService) {
  ClearingService service;
  targetService(service.host(), service.port());
  traceTo(0);
  // The transport key is encrypted too; the service refuses a filing whose
  // parts do not all open, and envelops a notice for its certificate.
  const TransportKey& transportKey = sharedTransportKey();
  ASSERT_FALSE(transportKey.certificate.empty());
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart, kSupplier, transportKey.certificate.c_str()));
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_EQ(outcome.message, "");
  // The service decrypted supplier and data part; its answer text stands
  // decrypted between the unchanged markers.
  const std::string answerText = "<Quittung><Ergebnis>Die Daten wurden angenommen</Ergebnis><DatenLieferant>" +
                                 std::string(kSupplierEscaped) + "</DatenLieferant><Eingang>" + kDataPart +
                                 "</Eingang></Quittung>";
  EXPECT_NE(outcome.text.find("<DatenTeil>" + answerText + "</DatenTeil></Varnek>"), std::string::npos) << outcome.text;
  EXPECT_NE(outcome.text.find("<RC><Rueckgabe><Code>0</Code>"), std::string::npos);
  const std::string log = trace();
  EXPECT_EQ(countOf(log, "Error: "), 0u) << log;
  EXPECT_EQ(countOf(log, "Serversnoop: "), 0u) << log;

  // The payload stands directly behind the return-code block, in the header,
  // and opens with the transport key to the notice; nothing else changes.
  const size_t payloadStart = outcome.text.find("</RC><Nutzdaten>");
  ASSERT_NE(payloadStart, std::string::npos) << outcome.text;
  const size_t contentStart = payloadStart + std::string("</RC><Nutzdaten>").size();
  const size_t contentEnd = outcome.text.find("</Nutzdaten>", contentStart);
  ASSERT_NE(contentEnd, std::string::npos);
  EXPECT_LT(contentEnd, outcome.text.find("<DatenTeil>"));
  const std::string notice = noticeFor(kSupplierEscaped);
  Status decoded;
  Result opened(TOLMA_FN(NivraDecodeVarnekXML_ND)(&decoded.code, decoded.message(), &decoded.length,
                                                  outcome.text.c_str(), transportKey.certificate.c_str(),
                                                  transportKey.privateKey.c_str()));
  EXPECT_EQ(decoded.code, 0) << decoded.text();
  EXPECT_EQ(opened.text(), outcome.text.substr(0, contentStart) + notice + outcome.text.substr(contentEnd));

  // The openssl tool, as an independent peer, opens the payload as well.
  writeFile(dir_.file("payload.b64"), outcome.text.substr(contentStart, contentEnd - contentStart) + "\n");
  writeFile(dir_.file("transport.crt"), pem("CERTIFICATE", transportKey.certificate));
  writeFile(dir_.file("transport.key"), pem("RSA PRIVATE KEY", transportKey.privateKey));
  std::string byTool;
  runCommand("openssl base64 -d -in " + dir_.file("payload.b64") +
                 " | openssl smime -decrypt -inform DER -binary -recip " + dir_.file("transport.crt") + " -inkey " +
                 dir_.file("transport.key") + " | gzip -dc",
             &byTool);
  EXPECT_EQ(byTool, notice);
  EXPECT_EQ(service.stop(), 0);  // SIGTERM ends the service cleanly
}

TEST_F(Transfer, AnswersOfEveryShapeMapToTheirStatus) {
  const Filing filing = prepareFiling(kDataPart);
  struct Case {
    const char* fault;
    const char* probe;
    int code;
    std::string message;  // "" : not checked beyond the code
    enum { kNull, kEmpty, kAnswer } result;
  };
  const Case cases[] = {
      {"http-500", "fail", 291, "The requested URL returned error: 500", Case::kNull},
      {"http-404", "fail", 291, "The requested URL returned error: 404", Case::kNull},
      {"http-500", "ok", 281, "Die Clearingstellen sind zur Zeit nicht erreichbar, versuchen Sie es sp\344ter nochmals",
       Case::kNull},
      {"reset", "fail", 279, "In der vorgegebenen Zeit kam keine Antwort vom Server", Case::kNull},
      {"empty-body", "ok", 252, "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden", Case::kEmpty},
      {"redirect", "ok", 0, "", Case::kAnswer},
      {"trickle", "ok", 0, "", Case::kAnswer},
      {"broken-part", "ok", 273, "Fehler bei der Dekodierung des PKCS7-Elements", Case::kEmpty},
      {"wrong-key", "ok", 275, "Die Daten konnten nicht entschl\374sselt werden", Case::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " / probe " + c.probe);
    ClearingService service(c.fault, c.probe);
    targetService(service.host(), service.port());
    const TransferOutcome outcome = transfer(filing);
    EXPECT_EQ(outcome.code, c.code) << outcome.message;
    if (!c.message.empty()) {
      EXPECT_EQ(outcome.message, c.message);
    }
    EXPECT_EQ(outcome.null, c.result == Case::kNull);
    if (c.result == Case::kAnswer) {
      EXPECT_NE(outcome.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
      // No transport key, no payload.
      EXPECT_EQ(outcome.text.find("<Nutzdaten>"), std::string::npos);
    } else {
      EXPECT_EQ(outcome.text, "");
    }
  }
}

TEST_F(Transfer, RefusalsComeBackAsAnswersWithTheirReturnCodeBlock) {
  // A real certificate that needs no key generation: the recipient's own.
  const std::string recipientCertificate = toBase64Line(readFile(sourcePath("certs/recipient.der")));
  const std::string checksFailed =
      "<RC><Rueckgabe><Code>30</Code><Text>Die Meldung wurde abgelehnt: Pr\374fung der Summen fehlgeschlagen"
      "</Text></Rueckgabe><Stack><Code>3012</Code><Text>Summe der Positionen stimmt nicht</Text></Stack></RC>";
  struct Case {
    const char* fault;
    const char* transportKey;
    std::string blockStart;  // the whole block where it ends in "</RC>"
  };
  const Case cases[] = {
      {"refuse", nullptr, checksFailed},
      // A refused filing gets no payload, not even for a certificate.
      {"refuse", recipientCertificate.c_str(), checksFailed},
      // Base64, but no certificate.
      {"none", "MIIBtransportkey", "<RC><Rueckgabe><Code>4</Code><Text>Der Transportschluessel ist kein Zertifikat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " / " + (c.transportKey != nullptr ? c.transportKey : "no transport key"));
    ClearingService service(c.fault);
    targetService(service.host(), service.port());
    const TransferOutcome outcome = transfer(prepareFiling(kDataPart, kSupplier, c.transportKey));
    // A refusal is a readable answer whose data part is empty.
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    ASSERT_FALSE(outcome.null);
    const std::string end = "</TransferHeader><DatenTeil></DatenTeil></Varnek>";
    EXPECT_EQ(outcome.text.find(kRefusalStart + c.blockStart), 0u) << outcome.text;
    ASSERT_GE(outcome.text.size(), end.size());
    EXPECT_EQ(outcome.text.substr(outcome.text.size() - end.size()), end) << outcome.text;
    EXPECT_EQ(countOf(outcome.text, "</RC>" + end), 1u) << outcome.text;
  }
}

TEST_F(Transfer, LargeAnswerArrivesWhole) {
  ClearingService service("large");
  targetService(service.host(), service.port());
  // The fault changes the data part only: the payload for a transport key
  // (here the recipient's certificate, whose key the tests hold) stays.
  const std::string recipientDer = readFile(sourcePath("certs/recipient.der"));
  const std::string transportKey = toBase64Line(recipientDer);
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart, kSupplier, transportKey.c_str()));
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_GT(outcome.text.size(), 6u << 20);
  EXPECT_NE(outcome.text.find("<Zeile>0</Zeile>\n<Zeile>1</Zeile>\n"), std::string::npos);
  EXPECT_NE(outcome.text.find("</Quittung></DatenTeil></Varnek>"), std::string::npos);
  const std::string payload = elementContent(outcome.text, "Nutzdaten");
  const Opening opened = openAsRecipient(payload);
  EXPECT_EQ(opened.problem, "");
  EXPECT_EQ(opened.text, noticeFor(kSupplierEscaped));
}

TEST_F(Transfer, TargetOverrideMakesOneAttemptAndProbesTheSameServer) {
  ClearingService service("http-500", "ok");
  targetService(service.host(), service.port());
  traceTo(0);
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart));
  EXPECT_EQ(outcome.code, 281);
  EXPECT_TRUE(outcome.null);
  const std::string log = trace();
  EXPECT_EQ(countOf(log, "Error: The requested URL returned error: 500\n"), 1u) << log;
  EXPECT_EQ(countOf(log, "Serversnoop: "), 1u) << log;
  EXPECT_EQ(countOf(log, "Serversnoop: 127.0.0.1: ok\n"), 1u) << log;
}

TEST_F(Transfer, RefusedConnectionGives278AndANullResult) {
  targetService("127.0.0.1", freeLoopbackPort());
  traceTo(0);
  const TransferOutcome outcome = transfer(prepareFiling(kDataPart));
  EXPECT_EQ(outcome.code, 278);
  EXPECT_EQ(outcome.message, "Zu den Servern konnte keine Verbindung aufgebaut werden");
  EXPECT_TRUE(outcome.null);
  EXPECT_EQ(countOf(trace(), "Serversnoop: 127.0.0.1: error\n"), 1u);
  char* nothing = nullptr;
  TOLMA_FN(FreeMemory)(&nothing);  // freeing the null result releases nothing
}

TEST_F(Transfer, MissingArgumentsFailBeforeAnythingIsSent) {
  targetService("127.0.0.1", freeLoopbackPort());
  traceTo(0);
  unsigned char key[24] = {};
  const int keyLength = 24;
  struct Case {
    const char* xml;
    const unsigned char* key;
    const int* keyLength;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, key, &keyLength, "XML == NULL"},
      {"<DatenTeil></DatenTeil>", nullptr, &keyLength, "key == NULL"},
      {"<DatenTeil></DatenTeil>", key, nullptr, "keylen == NULL"},
  };
  for (const Case& c : cases) {
    Status status;
    Result result(TOLMA_FN(NivraTransfer)(&status.code, status.message(), &status.length, c.xml, c.key, c.keyLength));
    EXPECT_EQ(status.code, 251);
    EXPECT_EQ(status.text(), c.message);
    EXPECT_FALSE(result.isNull());
    EXPECT_EQ(result.text(), "");
  }
  EXPECT_EQ(countOf(trace(), "Error: "), 0u);
}

// A filing of some hundred kilobytes travels whole in both directions: the
// sending document far beyond what a server takes as form data in one read,
// the answer in many pieces of the HTTP exchange.
TEST_F(Transfer, LargeFilingRoundTripsWhole) {
  ClearingService service;
  targetService(service.host(), service.port());
  std::string dataPart = "<Steuerfall>";
  for (int row = 0; dataPart.size() < 400000; ++row) {
    dataPart += "<Position nr=\"" + std::to_string(row) + "\"><Betrag>" + std::to_string(row * 7919 % 100000) +
                ",00</Betrag></Position>";
  }
  dataPart += "</Steuerfall>";
  const TransferOutcome outcome = transfer(prepareFiling(dataPart));
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_NE(outcome.text.find("<Eingang>" + dataPart + "</Eingang></Quittung></DatenTeil></Varnek>"),
            std::string::npos);
}

TEST_F(Transfer, ProxyDemandingCredentialsGives280AndCredentialsLetTheFilingThrough) {
  ClearingService service;
  TinyProxy proxy("filer", "s3cret-Proxy-Pass");
  targetService(service.host(), service.port());
  traceTo(9);
  const std::string proxyPort = std::to_string(proxy.port());
  ASSERT_EQ(initSettings({"ProxyServer", "127.0.0.1", "ProxyPort", proxyPort.c_str()}).code, 0);
  const Filing filing = prepareFiling(kDataPart);

  const TransferOutcome refused = transfer(filing);
  EXPECT_EQ(refused.code, 280);
  EXPECT_EQ(refused.message, "Der Proxyserver erwartet Anmeldedaten wie Name/Passwort");
  EXPECT_TRUE(refused.null);

  ASSERT_EQ(initSettings({"ProxyUser", "filer", "ProxyPwd", "s3cret-Proxy-Pass"}).code, 0);
  const TransferOutcome filed = transfer(filing);
  EXPECT_EQ(filed.code, 0) << filed.message;
  EXPECT_NE(filed.text.find("<Eingang>" + kDataPart + "</Eingang>"), std::string::npos);
  EXPECT_EQ(trace().find("s3cret-Proxy-Pass"), std::string::npos);
}

// The address space the process has mapped, in bytes.
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// An answer that the heap cannot hold is an exhausted heap, status 291, not
// a failed send. The forked child gets a megabyte of address space beyond
// what it uses, which the answer (several megabytes) outgrows. It forks
// without exec, so that the service started here is the only one.
TEST(TransferDeathTest, AnswerTheHeapCannotHoldGives291) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit leaves";
#endif
  GTEST_FLAG_SET(death_test_style, "fast");
  clearProxyEnvironment();
  ClearingService service("large");
  targetService(service.host(), service.port());
  const Filing filing = prepareFiling(kDataPart);
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = addressSpaceInUse() + (1u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
          std::fprintf(stderr, "cannot limit the address space\n");
          std::_Exit(1);
        }
        const TransferOutcome outcome = transfer(filing);
        std::fprintf(stderr, "code %d, %s\n", outcome.code, outcome.null ? "null" : "text");
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "code 291, null");
}

}  // namespace
