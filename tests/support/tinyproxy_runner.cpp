#include "support/tinyproxy_runner.h"

#include <stdexcept>

namespace {
constexpr const char kTinyproxy[] = "/usr/bin/tinyproxy";
constexpr int kStartAttempts = 5;
}  // namespace

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
  writeFile(folder_.file("filter"), "^127\\.0\\.0\\.1$\n^localhost$\n");
  // The free port may be taken between the look-up and the start: retry.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = freeLoopbackPort();
    writeFile(folder_.file("tinyproxy.conf"),
              "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth " + user +
                  " " + password + "\nDisableViaHeader Yes\nFilter \"" + folder_.file("filter") +
                  "\"\nFilterDefaultDeny Yes\nFilterType ere\nPidFile \"" + folder_.file("tinyproxy.pid") +
                  "\"\nLogFile \"" + folder_.file("tinyproxy.log") + "\"\n");
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kTinyproxy, "-d", "-c", folder_.file("tinyproxy.conf")});
    if (waitForPort("127.0.0.1", port_, 3000)) {
      return;
    }
    process_.reset();
  }
  throw std::runtime_error("tinyproxy did not start");
}
