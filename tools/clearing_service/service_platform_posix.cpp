// The POSIX side of service_platform.h: sigwait for SIGTERM and SIGINT, and
// resets and closes through the process's descriptors.
#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "service_platform.h"

namespace service_platform {

namespace {

constexpr auto kLongestLinger = std::chrono::seconds(3);
constexpr int kLingerSliceMs = 50;

sigset_t stopSignals;
std::atomic<bool> stopping{false};

// The peer of a connection that closeAfterAnswer asked to end once the
// answer is written; httplib serves each request on one thread, its logger
// (called once the answer is out) included.
struct PendingClose {
  bool asked = false;
  std::string address;
  int port = 0;
};
thread_local PendingClose pendingClose;

// The HTTP library does not hand out its sockets, so a connection is found
// among the process's descriptors by its peer; `matches` tells it.
void forEachConnection(const std::function<bool(const sockaddr_in&)>& matches, const std::function<void(int)>& act) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(descriptors)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        matches(peer)) {
      act(fd);
    }
  }
  closedir(descriptors);
}

// Dissolving a connection's association (connect with AF_UNSPEC) sends a
// reset while the library still owns the descriptor.
void reset(int fd) {
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  connect(fd, &unspecified, sizeof unspecified);
}

// Shuts the connection down for sending, then drops what the peer still
// sends until it closes its end; a peer that goes on sending is reset. The
// library then reads the end of the connection and closes it.
void lingerAndEnd(int fd) {
  shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + kLongestLinger;
  char dropped[16384];
  while (!stopping && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, kLingerSliceMs) <= 0) {
      continue;
    }
    const ssize_t got = recv(fd, dropped, sizeof dropped, 0);
    if (got == 0) {
      return;
    }
    if (got < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
  reset(fd);
}

// httplib calls its logger once an answer is written: the one place behind
// the answer here, where Debian's build of the library keeps its
// connection loop out of reach.
void endPendingConnection(const httplib::Request&, const httplib::Response&) {
  if (!pendingClose.asked) {
    return;
  }
  const PendingClose peer = pendingClose;
  pendingClose = PendingClose();
  in_addr address{};
  if (inet_pton(AF_INET, peer.address.c_str(), &address) != 1) {
    return;
  }
  forEachConnection(
      [&](const sockaddr_in& candidate) {
        return ntohs(candidate.sin_port) == peer.port && candidate.sin_addr.s_addr == address.s_addr;
      },
      lingerAndEnd);
}

}  // namespace

const char* stopHint() { return "SIGTERM or SIGINT stops it."; }

void prepareProcess() {
  // SIGTERM and SIGINT are taken by sigwait in waitForStop, in no other
  // thread: threads started later inherit the blocked mask.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void waitForStop() {
  int received = 0;
  sigwait(&stopSignals, &received);
  stopping = true;
}

std::unique_ptr<httplib::Server> makeServer() {
  auto server = std::make_unique<httplib::Server>();
  // httplib's default adds SO_REUSEPORT, with which a second instance on the
  // same address and port binds too and the kernel shares the connections
  // out between the two. SO_REUSEADDR alone binds over TIME_WAIT only.
  server->set_socket_options([](int sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->set_logger(endPendingConnection);
  return server;
}

void resetConnection(int remotePort) {
  forEachConnection([remotePort](const sockaddr_in& peer) { return ntohs(peer.sin_port) == remotePort; }, reset);
}

void closeAfterAnswer(const std::string& remoteAddress, int remotePort) {
  pendingClose = PendingClose{true, remoteAddress, remotePort};
}

std::tm utcTime(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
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
