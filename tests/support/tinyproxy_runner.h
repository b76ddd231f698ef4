#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/files.h"

// Debian's tinyproxy on 127.0.0.1 at a free port, with Basic authentication,
// letting requests through to loopback hosts only. Stopped on destruction.
class TinyProxy {
 public:
  TinyProxy(const std::string& user, const std::string& password);
  int port() const { return port_; }

 private:
  TempDir folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};
