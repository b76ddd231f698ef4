// The Windows DLL loaded by name as an application loads it, with OpenSSL
// called in process as the peer: the service that opens what the library
// enveloped, and the sender of payloads for a transport key. The filing case
// talks to the local clearing service that the test set-up starts on the
// host's loopback (Wine's sockets are the host's), directly and through the
// recording proxy, which shows the proxy credentials as they arrived.
#include <gtest/gtest.h>

#include <string>

#include "host_servers.h"
#include "recording_proxy/proxy_accounts.h"
#include "support/base64.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"
#include "support/tolma_library.h"

namespace {

const char kDataPart[] = "<Meldung jahr=\"2026\"><Zeitraum>01</Zeitraum><Betrag>1000</Betrag></Meldung>";

std::string transferDocument() {
  // A certificate text, as the service takes no other transport key.
  const std::string transportKey = toBase64Line(readFile(sourcePath("certs/recipient.der")));
  Status status;
  const std::string xml = std::string("<Filing><DatenTeil>") + kDataPart + "</DatenTeil></Filing>";
  Result document(TOLMA_FN(NivraMakeVarnekXML)(&status.code, status.message(), &status.length, xml.c_str(), "Meldung",
                                               "Monatsbericht", "send-Auth", "482913706", "48213",
                                               "Gebr\374der K\374hn & S\366hne OHG", transportKey.c_str()));
  EXPECT_EQ(status.code, 0) << status.text();
  return document.text();
}

struct Sending {
  std::string text;
  unsigned char key[24] = {};
  int keyLength = 0;
};

Sending sendingDocument(const std::string& transfer) {
  Sending sending;
  Status status;
  Result encrypted(TOLMA_FN(MakeVarnekXML)(&status.code, status.message(), &status.length, transfer.c_str(),
                                           sending.key, &sending.keyLength));
  EXPECT_EQ(status.code, 0) << status.text();
  Result signedDocument(TOLMA_FN(EncodeSigUser)(&status.code, status.message(), &status.length, encrypted.get(),
                                                sending.key, &sending.keyLength));
  EXPECT_EQ(status.code, 0) << status.text();
  sending.text = signedDocument.text();
  return sending;
}

TEST(WindowsDll, EveryExportIsFoundByName) {
  for (const char* name :
       {"EncodeSigUser", "FreeMemory", "MakeTransportKey", "MakeVarnekXML", "NivraDecodeVarnekXML_ND", "NivraInit",
        "NivraMakeVarnekXML", "NivraTransfer", "NivraValidateVarnekXML"}) {
    EXPECT_NO_THROW(tolmaSymbol(name)) << name;
  }
}

TEST(WindowsDll, SendingDocumentOpensWithTheRecipientKey) {
  const std::string transfer = transferDocument();
  const Sending sending = sendingDocument(transfer);
  ASSERT_EQ(sending.keyLength, 24);
  for (const char* part : {"DatenTeil", "DatenLieferant", "TransportSchluessel"}) {
    const Opening opened = openAsRecipient(elementContent(sending.text, part));
    EXPECT_EQ(opened.problem, "") << part;
    EXPECT_EQ(opened.text, elementContent(transfer, part)) << part;
  }
  EXPECT_EQ(elementContent(sending.text, "DatenGroesse"),
            std::to_string(elementContent(sending.text, "DatenTeil").size()));
}

class WindowsTransportKey : public ::testing::Test {
 protected:
  void SetUp() override {
    Status status;
    char* privateKey = nullptr;
    Result certificate(TOLMA_FN(MakeTransportKey)(&status.code, status.message(), &status.length, "Windows Test",
                                                  "test@example.org", "Kuehn und Soehne OHG", "Steuern", "K\xf6ln",
                                                  "DE", &privateKey));
    ASSERT_EQ(status.code, 0) << status.text();
    Result key(privateKey);
    certificateText = certificate.text();
    keyText = key.text();
  }

  Status decode(const std::string& payload, std::string* result) {
    Status status;
    const std::string xml = "<Datei><Nutzdaten>" + payload + "</Nutzdaten></Datei>";
    Result decoded(TOLMA_FN(NivraDecodeVarnekXML_ND)(&status.code, status.message(), &status.length, xml.c_str(),
                                                     certificateText.c_str(), keyText.c_str()));
    *result = decoded.text();
    return status;
  }

  std::string certificateText;
  std::string keyText;
};

TEST_F(WindowsTransportKey, OpensAPayloadEnvelopedForItsCertificate) {
  const std::string plain = "<Bescheid>Erstattung 12,50 EUR f\xfcr 2026</Bescheid>";
  const std::string payload = toBase64Line(envelopeFor(gzipMember(plain), fromBase64(certificateText)));
  std::string result;
  const Status status = decode(payload, &result);
  EXPECT_EQ(status.code, 0) << status.text();
  EXPECT_EQ(result, "<Datei><Nutzdaten>" + plain + "</Nutzdaten></Datei>");
}

TEST_F(WindowsTransportKey, RefusesAPayloadForAnotherCertificate) {
  const std::string payload =
      toBase64Line(envelopeFor(gzipMember("fremd"), readFile(sourcePath("certs/recipient.der"))));
  std::string result;
  const Status status = decode(payload, &result);
  EXPECT_EQ(status.code, 275);
  EXPECT_EQ(result, "");
}

void targetClearingService() {
  const HostServer service = clearingService();
  ASSERT_EQ(initSettings({"TargetIP", service.host.c_str(), "TargetPort", service.portText().c_str(), "TargetFile",
                          "/Varnek2/EMS"})
                .code,
            0);
}

TEST(WindowsFiling, RoundTripsWithTheClearingService) {
  targetClearingService();
  const Sending sending = sendingDocument(transferDocument());
  Status status;
  Result answer(TOLMA_FN(NivraTransfer)(&status.code, status.message(), &status.length, sending.text.c_str(),
                                        sending.key, &sending.keyLength));
  ASSERT_EQ(status.code, 0) << status.text();
  // The service acknowledges what it decrypted; the library decrypted the
  // acknowledgement with the session key.
  EXPECT_EQ(elementContent(answer.text(), "Eingang"), kDataPart);
  EXPECT_EQ(elementContent(answer.text(), "Ergebnis"), "Die Daten wurden angenommen");
}

// Each credential of the table reaches the proxy byte for byte as set,
// through its 407 and the retry, and the filing goes through where the
// proxy has the account.
class WindowsProxyCredentials : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsProxyCredentials, ArriveAsSet) {
  const std::string scheme = GetParam();
  const std::string state = std::string(RECORDING_PROXY_STATE_PREFIX) + scheme;
  targetClearingService();
  const HostServer proxy = hostServer(state + "/address");
  ASSERT_EQ(initSettings({"ProxyServer", proxy.host.c_str(), "ProxyPort", proxy.portText().c_str()}).code, 0);
  const Sending sending = sendingDocument(transferDocument());
  for (const ProxyCredentials& row : kProxyCredentialCases) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(initSettings({"ProxyUser", row.user, "ProxyPwd", row.password}).code, 0);
    Status status;
    Result answer(TOLMA_FN(NivraTransfer)(&status.code, status.message(), &status.length, sending.text.c_str(),
                                          sending.key, &sending.keyLength));
    EXPECT_EQ(lastProxyRecord(readFile(state + "/record")), proxyRecordFor(scheme, row));
    EXPECT_EQ(status.code, row.accepted ? 0 : 280) << status.text();
    if (row.accepted && status.code == 0) {
      EXPECT_EQ(elementContent(answer.text(), "Eingang"), kDataPart);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, WindowsProxyCredentials, ::testing::Values("basic", "digest", "ntlm"));

}  // namespace
