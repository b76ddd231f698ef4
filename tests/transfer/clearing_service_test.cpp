// The local clearing service's own guards: a port it cannot have to itself.
// Seen by a raw loopback HTTP client and through NivraTransfer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clearing_service_runner.h"
#include "filing.h"
#include "support/child_process.h"
#include "support/files.h"

namespace {

const std::string kDataPart = "<Steuerfall><Betrag>1234,56</Betrag></Steuerfall>";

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

}  // namespace
