// The sockets are the one part of the program that differs between POSIX and
// Windows beyond platform.h: the few calls are told apart here.
#include "fast_responder.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

#ifdef _WIN32
using Socket = SOCKET;
using IoLength = int;
const Socket kNoSocket = INVALID_SOCKET;
constexpr int kShutBoth = SD_BOTH;
constexpr int kSendFlags = 0;
void closeSocket(Socket socket) { closesocket(socket); }
#else
using Socket = int;
using IoLength = std::size_t;
const Socket kNoSocket = -1;
constexpr int kShutBoth = SHUT_RDWR;
// Sending to a client that has closed its connection then returns an error instead of raising
// SIGPIPE, which would end the process by default.
constexpr int kSendFlags = MSG_NOSIGNAL;
void closeSocket(Socket socket) { close(socket); }
#endif

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Returns false as soon as a send fails; part of the bytes may have gone out by then.
bool sendAll(Socket socket, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // At most 1 MiB goes into one call, which fits the int length of Windows. send may take fewer
    // bytes than offered, so the loop advances by what it reports.
    const auto chunk = static_cast<IoLength>(std::min<std::size_t>(bytes.size() - sent, 1 << 20));
    const auto written = send(socket, bytes.data() + sent, chunk, kSendFlags);
    if (written <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(written);
  }
  return true;
}

// The body length a request's header announces (0 without one), and whether
// the client waits for "100 Continue" before it sends the body.
std::size_t announcedBody(std::string header, bool* expectsContinue) {
  // Header names are case-insensitive, so the search runs on a lower-case copy.
  std::transform(header.begin(), header.end(), header.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  *expectsContinue = header.find("\r\nexpect: 100-continue") != std::string::npos;
  // The leading line break ties the match to the start of a line, so a longer name ending in the
  // same words is not taken for it.
  const std::size_t field = header.find("\r\ncontent-length:");
  // 17 is the length of the searched text: two for the line break and 15 for the name with its
  // colon. strtoull skips the blank and stops at the line's end.
  return field == std::string::npos ? 0
                                    : static_cast<std::size_t>(std::strtoull(header.c_str() + field + 17, nullptr, 10));
}

// Reads one request whole: its header and the body it announces.
bool readRequest(Socket socket) {
  std::string header;
  std::size_t headerEnd = std::string::npos;
  std::size_t wanted = 0;
  std::size_t bodyRead = 0;
  char chunk[65536];
  for (;;) {
    // Tested before recv, because a client that has sent its whole request waits for the answer
    // and another recv would block.
    if (headerEnd != std::string::npos && bodyRead >= wanted) {
      return true;
    }
    const auto got = recv(socket, chunk, static_cast<IoLength>(sizeof chunk), 0);
    if (got <= 0) {
      return false;
    }
    // Body bytes are counted and dropped; their content plays no part in the answer.
    if (headerEnd != std::string::npos) {
      bodyRead += static_cast<std::size_t>(got);
      continue;
    }
    header.append(chunk, static_cast<std::size_t>(got));
    // Searches everything gathered so far, so a blank line split between two reads is still found.
    headerEnd = header.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      bool expectsContinue = false;
      wanted = announcedBody(header.substr(0, headerEnd), &expectsContinue);
      // The read that completes the header may already hold body bytes. With 300 bytes gathered
      // and the blank line at 250, 46 belong to the body.
      bodyRead = header.size() - headerEnd - 4;
      if (expectsContinue && bodyRead < wanted && !sendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n")) {
        return false;
      }
    }
  }
}

}  // namespace

// Listener, port and a first answer are in place before a thread starts, since the threads use the
// listener and the answer at once.
FastResponder::FastResponder(int threads) {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    throw std::runtime_error("fast responder: WSAStartup failed");
  }
#endif
  const Socket listener = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free one; getsockname writes the chosen port back into
  // address.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener == kNoSocket || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != kNoSocket) {
      closeSocket(listener);
    }
    throw std::runtime_error("fast responder: cannot listen on 127.0.0.1");
  }
  listener_ = static_cast<std::uintptr_t>(listener);
  port_ = ntohs(address.sin_port);
  setAnswer(std::string());
  for (int i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { serveConnections(); });
  }
}

FastResponder::~FastResponder() {
  // Set before the threads are woken, so that they leave their loop instead of going back to
  // accept.
  stopping_ = true;
  // Linux wakes the threads in accept when the listener is shut down;
  // elsewhere one connection for each thread wakes it.
  shutdown(static_cast<Socket>(listener_), kShutBoth);
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    const Socket waker = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port_);
    if (waker != kNoSocket) {
      connect(waker, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      closeSocket(waker);
    }
  }
  // Joined before the listener is closed, so no thread uses a closed handle. A thread still
  // receiving from a client is not woken above, so clients should be finished by now.
  for (std::thread& thread : threads_) {
    thread.join();
  }
  closeSocket(static_cast<Socket>(listener_));
#ifdef _WIN32
  WSACleanup();
#endif
}

// The response is built outside the lock, which covers just the exchange of the pointer. A thread
// still sending the former answer keeps that string alive through its own shared_ptr.
void FastResponder::setAnswer(const std::string& body) {
  auto response = std::make_shared<const std::string>(
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body);
  const std::lock_guard<std::mutex> hold(responseLock_);
  response_ = std::move(response);
}

std::shared_ptr<const std::string> FastResponder::response() {
  const std::lock_guard<std::mutex> hold(responseLock_);
  return response_;
}

void FastResponder::serveConnections() {
  const Socket listener = static_cast<Socket>(listener_);
  while (!stopping_) {
    const Socket client = accept(listener, nullptr, nullptr);
    if (client == kNoSocket) {
      continue;
    }
    // The second look at stopping_ keeps a thread from waiting for a request on a connection made
    // just to wake it.
    if (!stopping_ && readRequest(client)) {
      // The temporary pointer lives until sendAll returns, so setAnswer may run meanwhile.
      sendAll(client, *response());
    }
    closeSocket(client);
  }
}
