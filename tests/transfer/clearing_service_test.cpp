// The local clearing service's own guards: a port it cannot have to itself,
// a request body beyond --max-filing, and a part that inflates beyond its
// bound. Seen by a raw loopback HTTP client and through NivraTransfer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "clearing_service_runner.h"
#include "filing.h"
#include "support/base64.h"
#include "support/child_process.h"
#include "support/document_text.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/peer_crypto.h"

namespace {

const std::string kDataPart = "<Steuerfall><Betrag>1234,56</Betrag></Steuerfall>";
const std::string kTooLargeReason = "request body larger than 4096 bytes, the most this service takes (--max-filing)\n";

// Sends `request` as it is to 127.0.0.1:port, a body perhaps unfinished, and
// returns what comes back until the service ends the connection.
std::string rawExchange(int port, const std::string& request) {
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(sock, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(sock);
    throw std::runtime_error("cannot send to the service");
  }
  std::string answer;
  for (;;) {
    pollfd watch{sock, POLLIN, 0};
    if (poll(&watch, 1, 10000) <= 0) {
      close(sock);
      throw std::runtime_error("the service kept the connection open: " + answer);
    }
    char chunk[4096];
    const ssize_t got = recv(sock, chunk, sizeof chunk, 0);
    if (got <= 0) {
      break;
    }
    answer.append(chunk, static_cast<size_t>(got));
  }
  close(sock);
  return answer;
}

std::string postHead(const std::string& path, const std::string& headers) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string chunk(const std::string& bytes) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

// A part as the library seals one, for the service's recipient certificate:
// `text` as a gzip member, enveloped, Base64.
std::string sealedPart(const std::string& text) {
  return toBase64Line(envelopeFor(gzipMember(text), readFile(sourcePath("certs/recipient.der"))));
}

// Text that hardly compresses, so that the sealed filing is about as long.
std::string incompressibleText(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,.";
  std::mt19937 random(20270104);
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kAlphabet[random() % 64];
  }
  return text;
}

std::string returnCode(const std::string& answer) {
  const size_t start = answer.find("<RC><Rueckgabe><Code>");
  return start == std::string::npos ? "" : answer.substr(start + 21, answer.find('<', start + 21) - start - 21);
}

class ServiceGuards : public ::testing::Test {
 protected:
  void SetUp() override { clearProxyEnvironment(); }
};

TEST_F(ServiceGuards, SecondInstanceOnABusyPortExitsWith1AndTheFirstAnswersAlone) {
  ClearingService first;
  const std::string port = std::to_string(first.port());
  // Started anyway, the second instance would run until `timeout` ends it (124).
  std::string output;
  const int status = runCommand("timeout 10 " CLEARING_SERVICE_PATH " --key " + sourcePath("certs/recipient-key.pem") +
                                    " --host 127.0.0.1 --port " + port + " --fault refuse 2>&1",
                                &output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(output, "clearing_service: cannot listen on 127.0.0.1:" + port + "\n");

  // Every filing reaches the first instance, none the refusing second.
  targetService(first.host(), first.port());
  const Filing filing = prepareFiling(kDataPart);
  for (int i = 0; i < 6; ++i) {
    const TransferOutcome outcome = transfer(filing);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(returnCode(outcome.text), "0") << outcome.text;
  }
  EXPECT_EQ(first.stop(), 0);
}

TEST_F(ServiceGuards, RestartOnAPortInTimeWaitBinds) {
  auto first = std::make_unique<ClearingService>();
  const int port = first->port();
  // The service ends this connection first, so that its side of it stays in
  // TIME_WAIT on the port.
  const std::string answer =
      rawExchange(port, postHead("/Varnek2/serversnoop", "Content-Length: 0\r\nConnection: close\r\n"));
  ASSERT_EQ(answer.find("HTTP/1.1 200 OK\r\n"), 0u) << answer;
  EXPECT_EQ(first->stop(), 0);
  first.reset();

  ClearingService second("none", "ok", "127.0.0.1", port);
  EXPECT_EQ(second.port(), port);
}

TEST_F(ServiceGuards, BodyOverTheLimitIsRefusedWith413AsSoonAsItIsKnown) {
  ClearingService service("none", "ok", "127.0.0.1", 0, {"--max-filing", "4096"});
  const std::string atLimit(4096, 'x');
  struct Case {
    const char* what;
    std::string request;
    bool refused;  // false: read and answered
  };
  const Case cases[] = {
      // The body never comes: the declared length alone refuses it.
      {"declared length over the limit", postHead("/Varnek2/EMS", "Content-Length: 1000000000\r\n"), true},
      {"declared length over the limit, waiting for 100 Continue",
       postHead("/Varnek2/EMS", "Content-Length: 1000000000\r\nExpect: 100-continue\r\n"), true},
      // No length to go by: counted as it comes, and refused unfinished.
      {"chunked body past the limit, never ended",
       postHead("/Varnek2/EMS", "Transfer-Encoding: chunked\r\n") + chunk(atLimit) + chunk("y"), true},
      {"one byte over the limit", postHead("/Varnek2/EMS", "Content-Length: 4097\r\n") + atLimit + "y", true},
      {"the probe's body too", postHead("/Varnek2/serversnoop", "Content-Length: 4097\r\n"), true},
      // Read and answered with a refusal document: it is no sending document.
      {"exactly the limit", postHead("/Varnek2/EMS", "Content-Length: 4096\r\nConnection: close\r\n") + atLimit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read to its end: the service ends the connection behind a refusal.
    const std::string answer = rawExchange(service.port(), c.request);
    if (c.refused) {
      EXPECT_EQ(answer.find("HTTP/1.1 413 Payload Too Large\r\n"), 0u) << answer;
      EXPECT_NE(answer.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << answer;
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
      EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), kTooLargeReason);
    } else {
      EXPECT_EQ(answer.find("HTTP/1.1 200 OK\r\n"), 0u) << answer;
      EXPECT_EQ(returnCode(answer), "1") << answer;
    }
  }
  // The service is still there for the next filing.
  targetService(service.host(), service.port());
  EXPECT_EQ(transfer(prepareFiling(kDataPart)).code, 0);
}

TEST_F(ServiceGuards, LibraryReportsAFilingOverTheLimitAsStatus413) {
  const Filing small = prepareFiling(kDataPart);
  // Beyond 1 MiB libcurl waits for "100 Continue" before it sends the body.
  const Filing large = prepareFiling("<Steuerfall>" + incompressibleText(1500000) + "</Steuerfall>");
  ASSERT_LT(small.sendingDocument.size(), 20000u);
  ASSERT_GT(large.sendingDocument.size(), 1400000u);
  struct Case {
    const char* maxFiling;
    const Filing* filing;
    const char* probe;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"1000", &small, "fail", 291, "The requested URL returned error: 413"},
      {"1000000", &large, "fail", 291, "The requested URL returned error: 413"},
      // As every failed send to a server whose probe answers.
      {"1000", &small, "ok", 281,
       "Die Clearingstellen sind zur Zeit nicht erreichbar, versuchen Sie es sp\344ter nochmals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maxFiling) + " / probe " + c.probe);
    ClearingService service("none", c.probe, "127.0.0.1", 0, {"--max-filing", c.maxFiling});
    targetService(service.host(), service.port());
    const TransferOutcome outcome = transfer(*c.filing);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(outcome.null);
  }
}

TEST_F(ServiceGuards, PartInflatingBeyondItsBoundIsRefusedWithItsCode) {
  // The data part and the data supplier may inflate to 16 times the limit,
  // the transport key (read whole) to the limit.
  ClearingService service("none", "ok", "127.0.0.1", 0, {"--max-filing", "100000"});
  targetService(service.host(), service.port());
  const std::string certificate = toBase64Line(readFile(sourcePath("certs/recipient.der")));
  const Filing filing = prepareFiling(kDataPart, kSupplier, certificate.c_str());
  const std::string inflatesBeyond = " the decrypted content inflates to more than ";
  // Each part replaced by one of blanks: some kilobytes once compressed.
  struct Case {
    const char* element;
    size_t blanks;
    std::string block;  // how the answer's return-code block begins
  };
  const Case cases[] = {
      {"DatenTeil", 1600001,
       "<RC><Rueckgabe><Code>2</Code><Text>Der Datenteil konnte nicht entschluesselt werden:" + inflatesBeyond +
           "1600000 bytes</Text></Rueckgabe>"},
      {"DatenLieferant", 1600001,
       "<RC><Rueckgabe><Code>3</Code><Text>Der Datenlieferant konnte nicht entschluesselt werden:" + inflatesBeyond +
           "1600000 bytes</Text></Rueckgabe>"},
      // At the bound it opens (and the data part is still the library's).
      {"DatenLieferant", 1600000, "<RC><Rueckgabe><Code>0</Code>"},
      {"TransportSchluessel", 100001,
       "<RC><Rueckgabe><Code>4</Code><Text>Der Transportschluessel konnte nicht entschluesselt werden:" +
           inflatesBeyond + "100000 bytes</Text></Rueckgabe>"},
      {"TransportSchluessel", 100000,
       "<RC><Rueckgabe><Code>4</Code><Text>Der Transportschluessel ist kein Zertifikat: not Base64</Text>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " of " + std::to_string(c.blanks) + " blanks");
    Filing bomb = filing;
    bomb.sendingDocument = withContent(filing.sendingDocument, c.element, sealedPart(std::string(c.blanks, ' ')));
    ASSERT_LT(bomb.sendingDocument.size(), 100000u);
    const TransferOutcome outcome = transfer(bomb);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_NE(outcome.text.find(c.block), std::string::npos) << outcome.text.substr(0, 2000);
  }
}

TEST_F(ServiceGuards, FilingWhoseTextIsManyTimesTheLimitIsAnsweredWhole) {
  // About 40 times the posted size, 15 times the limit: within the bound.
  ClearingService service("none", "ok", "127.0.0.1", 0, {"--max-filing", "100000"});
  targetService(service.host(), service.port());
  std::string dataPart = "<Steuerfall>";
  for (int row = 0; dataPart.size() < 1500000; ++row) {
    dataPart += "<Position nr=\"" + std::to_string(row % 1000) + "\"><Betrag>100,00</Betrag></Position>";
  }
  dataPart += "</Steuerfall>";
  const Filing filing = prepareFiling(dataPart);
  ASSERT_LT(filing.sendingDocument.size(), 100000u);
  const TransferOutcome outcome = transfer(filing);
  ASSERT_EQ(outcome.code, 0) << outcome.message;
  EXPECT_NE(outcome.text.find("<Eingang>" + dataPart + "</Eingang></Quittung></DatenTeil></Varnek>"),
            std::string::npos);
}

}  // namespace
