#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/files.h"

// The tests' recording proxy on 127.0.0.1 at a free port, asking for
// credentials in `scheme` ("basic", "digest" or "ntlm"). Stopped on destruction.
class RecordingProxy {
 public:
  explicit RecordingProxy(const std::string& scheme);
  int port() const { return port_; }
  // The line recorded for the latest request that carried credentials, or
  // "" when none did.
  std::string lastRecord() const;

 private:
  TempDir folder_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};
