#include "http_request.h"

#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>

namespace {

constexpr std::size_t kMostHeadBytes = 64 * 1024;
constexpr std::size_t kMostBodyBytes = 64 * 1024 * 1024;

bool readMore(int socket, std::string& into) {
  char piece[16384];
  const ssize_t got = recv(socket, piece, sizeof piece, 0);
  if (got <= 0) {
    return false;
  }
  into.append(piece, static_cast<std::size_t>(got));
  return true;
}

// Splits the head into the request line and its header lines.
bool parseHead(const std::string& head, HttpRequest& request) {
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const std::size_t firstBlank = requestLine.find(' ');
  const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  if (firstBlank == std::string::npos || secondBlank == std::string::npos) {
    return false;
  }
  request.method = requestLine.substr(0, firstBlank);
  request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
    request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos ? "" : line.substr(valueStart));
  }
  return true;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      return value;
    }
  }
  return "";
}

bool readRequest(int socket, HttpRequest& request) {
  std::string received;
  std::size_t headEnd;
  while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
    if (received.size() > kMostHeadBytes || !readMore(socket, received)) {
      return false;
    }
  }
  if (!parseHead(received.substr(0, headEnd), request)) {
    return false;
  }
  const std::size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
  if (length > kMostBodyBytes) {
    return false;
  }
  if (strcasecmp(request.header("Expect").c_str(), "100-continue") == 0 &&
      !writeAll(socket, "HTTP/1.1 100 Continue\r\n\r\n")) {
    return false;
  }
  request.body = received.substr(headEnd + 4);
  while (request.body.size() < length) {
    if (!readMore(socket, request.body)) {
      return false;
    }
  }
  request.body.resize(length);
  return true;
}

bool writeAll(int socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(put);
  }
  return true;
}
