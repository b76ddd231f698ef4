#include "support/recording_proxy_runner.h"

#include <vector>

#include "recording_proxy/proxy_accounts.h"

RecordingProxy::RecordingProxy(const std::string& scheme) {
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{RECORDING_PROXY_PATH, "--scheme", scheme, "--record", folder_.file("record")});
  port_ = readListeningPort(*process_);
}

std::string RecordingProxy::lastRecord() const { return lastProxyRecord(readFile(folder_.file("record"))); }
