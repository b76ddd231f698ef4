/*
 * Opens one listening socket per host, then starts a thread that accepts, counts and closes
 * connections until the destructor sets the stop flag. The socket list is complete before the
 * thread starts and its sockets are closed only after the join, so the loop reads it without a
 * lock.
 */
#include "loopback_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

LoopbackListener::LoopbackListener(const std::vector<std::string>& hosts, int port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    throw std::runtime_error("WSAStartup failed");
  }
  for (const std::string& host : hosts) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    if (listener == INVALID_SOCKET || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
      // Read before the cleanup, whose calls can replace the last error.
      const int error = WSAGetLastError();
      if (listener != INVALID_SOCKET) closesocket(listener);
      // A constructor that throws gets no destructor call, so earlier sockets and the Winsock
      // start are undone here.
      for (const uintptr_t open : sockets_) closesocket(open);
      WSACleanup();
      throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": error " +
                               std::to_string(error));
    }
    sockets_.push_back(listener);
  }
  thread_ = std::thread([this] { acceptLoop(); });
}

LoopbackListener::~LoopbackListener() {
  stopping_ = true;
  thread_.join();
  for (const uintptr_t listener : sockets_) {
    closesocket(listener);
  }
  WSACleanup();
}

void LoopbackListener::acceptLoop() {
  while (!stopping_) {
    fd_set ready;
    // select leaves only the ready sockets in the set, so each round refills it.
    FD_ZERO(&ready);
    for (const uintptr_t listener : sockets_) {
      FD_SET(listener, &ready);
    }
    // 20000 microseconds: an idle loop looks at the stop flag about every 20 ms.
    timeval wait = {0, 20000};
    if (select(0, &ready, nullptr, nullptr, &wait) <= 0) {
      continue;
    }
    for (const uintptr_t listener : sockets_) {
      if (FD_ISSET(listener, &ready)) {
        const SOCKET accepted = accept(listener, nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
          ++connections_;
          closesocket(accepted);
        }
      }
    }
  }
}
