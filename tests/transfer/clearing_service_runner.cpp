#include "clearing_service_runner.h"

#include "support/files.h"

ClearingService::ClearingService(const std::string& fault, const std::string& probe, const std::string& host, int port,
                                 const std::vector<std::string>& options)
    : host_(host) {
  std::vector<std::string> argv = {CLEARING_SERVICE_PATH,
                                   "--host",
                                   host,
                                   "--port",
                                   std::to_string(port),
                                   "--key",
                                   sourcePath("certs/recipient-key.pem"),
                                   "--fault",
                                   fault,
                                   "--probe",
                                   probe};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(argv);
  port_ = readListeningPort(*process_);
}
