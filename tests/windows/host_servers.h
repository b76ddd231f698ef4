#pragma once

#include <string>

// Host and port of a server that a CTest fixture started on the host, read
// from its address file (HOST:PORT); a failure of the test when the server
// did not start.
struct HostServer {
  std::string host;
  int port = 0;
  std::string portText() const { return std::to_string(port); }
};
HostServer hostServer(const std::string& addressFile);

// The local clearing service of the fixtures.
inline HostServer clearingService() { return hostServer(CLEARING_SERVICE_ADDRESS_FILE); }
