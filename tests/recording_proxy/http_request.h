#pragma once

#include <string>
#include <utility>
#include <vector>

// One HTTP request as a client sent it to the proxy.
struct HttpRequest {
  std::string method;
  std::string target;  // the absolute URL of a proxy request
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of that name (any letter case), or "".
  std::string header(const std::string& name) const;
};

// Reads one request from the connected socket: the head, then a body of
// Content-Length bytes. A request announcing "Expect: 100-continue" is told
// to go on first. False when the connection ends or the request is
// malformed or too large.
bool readRequest(int socket, HttpRequest& request);

// Writes all of `bytes`; false when the peer has gone.
bool writeAll(int socket, const std::string& bytes);
