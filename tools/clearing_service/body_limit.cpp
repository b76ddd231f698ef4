#include "body_limit.h"

#include <cstdio>
#include <cstdlib>

#include "service_platform.h"

bool declaresMoreThan(const httplib::Request& request, std::uint64_t limit) {
  // Read as httplib reads it, so that both see the same length.
  return request.has_header("Content-Length") &&
         std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) > limit;
}

bool readBodyWithin(const httplib::Request& request, const httplib::ContentReader& reader, std::uint64_t limit,
                    std::string* body) {
  // A declared length within the limit is room enough for all of it.
  if (body != nullptr && request.has_header("Content-Length") && !declaresMoreThan(request, limit)) {
    body->reserve(static_cast<size_t>(std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10)));
  }
  std::uint64_t received = 0;
  bool over = false;
  reader([&](const char* data, size_t length) {
    if (length > limit - received) {
      over = true;
      return false;
    }
    received += length;
    if (body != nullptr) {
      body->append(data, length);
    }
    return true;
  });
  return !over;
}

void refuseTooLarge(const httplib::Request& request, httplib::Response& response, std::uint64_t limit) {
  const std::string bytes = std::to_string(limit);
  std::fprintf(stderr, "clearing_service: filing refused: request body larger than %s bytes (status 413)\n",
               bytes.c_str());
  response.status = 413;
  response.set_header("Connection", "close");
  response.set_content("request body larger than " + bytes + " bytes, the most this service takes (--max-filing)\n",
                       "text/plain");
  service_platform::closeAfterAnswer(request.remote_addr, request.remote_port);
}
