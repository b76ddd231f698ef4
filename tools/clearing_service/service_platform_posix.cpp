// The POSIX side of service_platform.h: sigwait for SIGTERM and SIGINT, and
// resets through the process's descriptors.
#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>

#include "service_platform.h"

namespace service_platform {

namespace {

sigset_t stopSignals;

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
  return server;
}

// The HTTP library does not hand out its sockets, so the connection is found
// among the process's descriptors; dissolving its association (connect with
// AF_UNSPEC) sends a reset while the library still owns the descriptor.
void resetConnection(int remotePort) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(descriptors)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != remotePort) {
      continue;
    }
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(fd, &unspecified, sizeof unspecified);
  }
  closedir(descriptors);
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
