#include "clearing_service_runner.h"

#include "support/files.h"

ClearingService::ClearingService(const std::string& fault, const std::string& probe, const std::string& host,
                                 int port)
    : host_(host) {
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      CLEARING_SERVICE_PATH, "--host", host, "--port", std::to_string(port), "--key",
      sourcePath("certs/recipient-key.pem"), "--fault", fault, "--probe", probe});
  port_ = readListeningPort(*process_);
}
