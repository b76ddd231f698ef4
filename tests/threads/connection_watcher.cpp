#include "connection_watcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

ConnectionWatcher::ConnectionWatcher(const std::string& host, int port) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (socket_ < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 64) != 0) {
    if (socket_ >= 0) {
      ::close(socket_);
    }
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  }
  thread_ = std::thread([this] { acceptLoop(); });
}

ConnectionWatcher::~ConnectionWatcher() {
  stopping_ = true;
  thread_.join();
  ::close(socket_);
}

void ConnectionWatcher::acceptLoop() {
  while (!stopping_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) > 0) {
      const int connection = ::accept(socket_, nullptr, nullptr);
      if (connection >= 0) {
        ++connections_;
        ::close(connection);
      }
    }
  }
}
