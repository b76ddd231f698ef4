#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

// One instance of the local clearing service, started with the recipient
// stand-in key and stopped with SIGTERM on destruction.
class ClearingService {
 public:
  // fault: a --fault mode ("none" for proper answers); probe: "ok" or "fail".
  // Port 0 lets the service pick a free port. `options`: more of its
  // options, e.g. {"--max-filing", "4096"}.
  explicit ClearingService(const std::string& fault = "none", const std::string& probe = "ok",
                           const std::string& host = "127.0.0.1", int port = 0,
                           const std::vector<std::string>& options = {});

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // Stops the service; returns its exit status.
  int stop() { return process_->stop(); }

 private:
  std::string host_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};
