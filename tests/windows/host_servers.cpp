#include "host_servers.h"

#include <gtest/gtest.h>

#include "support/files.h"

HostServer hostServer(const std::string& addressFile) {
  const std::string address = readFile(addressFile);
  const size_t colon = address.find(':');
  if (colon == std::string::npos) {
    ADD_FAILURE() << "the server did not start: " << address;
    return {};
  }
  return {address.substr(0, colon), std::stoi(address.substr(colon + 1))};
}
