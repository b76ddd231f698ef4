// The Windows side of service_platform.h: a console control handler for the
// stop request, and resets and closes of the served socket at the end of its
// connection.
// httplib brings in Winsock (and starts it) before windows.h.
#include <httplib.h>

#include <fcntl.h>
#include <io.h>
#include <openssl/crypto.h>
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "service_platform.h"

namespace service_platform {

namespace {

constexpr auto kLongestLinger = std::chrono::seconds(3);
constexpr long kLingerSliceUs = 50000;

// Set once Ctrl+C, Ctrl+Break or closing the console asks the service to stop.
HANDLE stopRequested = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
  SetEvent(stopRequested);
  // Windows ends the process as soon as the handler of a close, logoff or
  // shutdown event returns; waiting here lets main() finish the orderly
  // stop first, and the process's exit ends this thread.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

// The connection the current worker thread serves, and whether its answer
// asked for a reset or for the end of the connection; httplib serves each
// connection on one thread, content providers included.
thread_local SOCKET servedConnection = INVALID_SOCKET;
thread_local bool resetAsked = false;
thread_local bool closeAsked = false;

bool stopping() { return WaitForSingleObject(stopRequested, 0) == WAIT_OBJECT_0; }

// Closing a socket whose SO_LINGER is {1, 0} without shutting it down first
// resets the connection.
void closeAbortively(SOCKET sock) {
  const linger abort{1, 0};
  setsockopt(sock, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  closesocket(sock);
}

// Shuts the connection down for sending, then drops what the peer still
// sends until it closes its end; a peer that goes on sending is reset.
void lingerAndClose(SOCKET sock) {
  shutdown(sock, SD_SEND);
  const auto deadline = std::chrono::steady_clock::now() + kLongestLinger;
  char dropped[16384];
  while (!stopping() && std::chrono::steady_clock::now() < deadline) {
    if (httplib::detail::select_read(sock, 0, kLingerSliceUs) <= 0) {
      continue;
    }
    if (recv(sock, dropped, static_cast<int>(sizeof dropped), 0) <= 0) {
      closesocket(sock);
      return;
    }
  }
  closeAbortively(sock);
}

// httplib always shuts a connection down (sending FIN) before it closes it.
// This server closes a connection that asked for a reset abortively, one
// that asked to end behind its answer after lingering, and every other one
// the library's way.
class ResettingServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override {
    servedConnection = sock;
    resetAsked = false;
    closeAsked = false;
    const bool served = httplib::detail::process_server_socket(
        svr_sock_, sock, keep_alive_max_count_, keep_alive_timeout_sec_, read_timeout_sec_, read_timeout_usec_,
        write_timeout_sec_, write_timeout_usec_,
        [this](httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
          const bool processed = process_request(stream, closeConnection, connectionClosed, nullptr);
          connectionClosed = connectionClosed || closeAsked;
          return processed;
        });
    servedConnection = INVALID_SOCKET;
    if (resetAsked) {
      closeAbortively(sock);
    } else if (closeAsked) {
      lingerAndClose(sock);
    } else {
      httplib::detail::shutdown_socket(sock);
      httplib::detail::close_socket(sock);
    }
    return served;
  }
};

// True when `remotePort` is the peer's port of the connection being served.
bool servesPeerPort(int remotePort) {
  sockaddr_in peer{};
  int length = sizeof peer;
  return servedConnection != INVALID_SOCKET &&
         getpeername(servedConnection, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
         peer.sin_family == AF_INET && ntohs(peer.sin_port) == remotePort;
}

}  // namespace

const char* stopHint() { return "Ctrl+C stops it."; }

void prepareProcess() {
  // The service's OpenSSL is linked in, as in the DLL, and takes no
  // configuration file from the machine either (OPENSSL_CONF included).
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  // The ready line is read by scripts: "\n" as on other systems, not "\r\n".
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void waitForStop() { WaitForSingleObject(stopRequested, INFINITE); }

std::unique_ptr<httplib::Server> makeServer() {
  auto server = std::make_unique<ResettingServer>();
  // httplib's default sets SO_REUSEADDR, with which Windows lets a second
  // instance bind the same address and port; SO_EXCLUSIVEADDRUSE refuses it
  // (the two cannot be combined, so the library's second call fails).
  server->set_socket_options([](socket_t sock) {
    const BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
  return server;
}

void resetConnection(int remotePort) {
  if (servesPeerPort(remotePort)) {
    resetAsked = true;
  }
}

void closeAfterAnswer(const std::string&, int remotePort) {
  if (servesPeerPort(remotePort)) {
    closeAsked = true;
  }
}

std::tm utcTime(std::time_t time) {
  std::tm utc{};
  gmtime_s(&utc, &time);
  return utc;
}

bool parseIPv4(const std::string& text, std::uint32_t* address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
    return false;
  }
  *address = ntohl(parsed.s_addr);
  return true;
}

}  // namespace service_platform
