#include "service_options.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "service_platform.h"

namespace {

const char kHelp[] =
    "Usage: clearing_service --key KEY.pem [--host ADDRESS] [--port PORT]\n"
    "                        [--fault MODE] [--probe ok|fail] [--max-filing BYTES]\n"
    "\n"
    "A local stand-in for the clearing service, for tests and for developing\n"
    "applications against the library. It takes sending documents by HTTP POST on\n"
    "/Varnek2/EMS, decrypts their parts with the recipient's private key, and\n"
    "answers with a document whose data part is encrypted under the filing's\n"
    "session key. A filing whose transport key is a certificate also gets a\n"
    "<Nutzdaten> payload enveloped for that certificate; a transport key that is\n"
    "no certificate is refused with return code 4. POST /Varnek2/serversnoop\n"
    "answers the server probe.\n"
    "\n"
    "  --key FILE     the recipient's RSA private key in PEM (certs/recipient-key.pem)\n"
    "  --host ADDR    loopback address to listen on (127.0.0.0/8; default 127.0.0.1)\n"
    "  --port PORT    port to listen on; 0 (default) picks a free one\n"
    "  --fault MODE   how filings are answered:\n"
    "                   none (default)  a proper answer\n"
    "                   http-404        status 404\n"
    "                   http-500        status 500\n"
    "                   empty-body      status 200 with an empty body\n"
    "                   redirect        status 302 with the proper answer as body\n"
    "                   reset           half the answer, then a connection reset\n"
    "                   stall           read the request, then stay silent\n"
    "                   trickle         the answer in small pieces over about 3 s\n"
    "                   large           an answer text of several megabytes\n"
    "                   broken-part     a data part that is no PKCS#7 structure\n"
    "                   wrong-key       a data part encrypted under another key\n"
    "                   empty-part      accept the filing with an empty data part\n"
    "                   refuse          open the filing, then refuse it (code 30)\n"
    "  --probe MODE   ok (default): the probe answers with the time;\n"
    "                 fail: the probe answers 503\n"
    "  --max-filing BYTES\n"
    "                 the largest request body taken (default 67108864, 64 MiB);\n"
    "                 a larger one is refused with status 413, whatever the fault\n"
    "                 mode. The text of the data part and of the data supplier\n"
    "                 may inflate to 16 times BYTES, the transport key's to BYTES;\n"
    "                 a part that inflates further is refused (code 2, 3 or 4).\n"
    "  --record FILE  append a line to FILE for every filing taken, before it is\n"
    "                 answered (so that tests can count what was sent)\n"
    "  --help         this text\n"
    "\n"
    "When ready it prints one line \"listening on ADDRESS:PORT\" on standard output.\n";
// After the way the service is stopped.
const char kHelpEnd[] =
    " Point the library at it with NivraInit:\n"
    "TargetIP ADDRESS, TargetPort PORT, TargetFile /Varnek2/EMS.\n";

const std::map<std::string, FaultMode> kFaultModes = {
    {"none", FaultMode::kNone},          {"http-404", FaultMode::kHttp404},
    {"http-500", FaultMode::kHttp500},   {"empty-body", FaultMode::kEmptyBody},
    {"redirect", FaultMode::kRedirect},  {"reset", FaultMode::kReset},
    {"stall", FaultMode::kStall},        {"trickle", FaultMode::kTrickle},
    {"large", FaultMode::kLarge},        {"broken-part", FaultMode::kBrokenPart},
    {"wrong-key", FaultMode::kWrongKey}, {"empty-part", FaultMode::kEmptyPart},
    {"refuse", FaultMode::kRefuse},
};

bool refuse(const char* reason, const char* value, int* exitCode) {
  std::fprintf(stderr, "clearing_service: %s%s\n(see --help)\n", reason, value);
  *exitCode = 2;
  return false;
}

// Only loopback: the service is a local stand-in and must not be reachable
// from other machines.
bool isLoopback(const std::string& host) {
  std::uint32_t address = 0;
  return service_platform::parseIPv4(host, &address) && (address >> 24) == 127;
}

}  // namespace

bool parseOptions(int argc, char** argv, ServiceOptions* options, int* exitCode) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kHelp, stdout);
      std::fputs(service_platform::stopHint(), stdout);
      std::fputs(kHelpEnd, stdout);
      *exitCode = 0;
      return false;
    }
    if (i + 1 >= argc) {
      return refuse("missing value for ", name.c_str(), exitCode);
    }
    const std::string value = argv[++i];
    if (name == "--host") {
      if (!isLoopback(value)) {
        return refuse("not a loopback address (127.0.0.0/8): ", value.c_str(), exitCode);
      }
      options->host = value;
    } else if (name == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        return refuse("not a port: ", value.c_str(), exitCode);
      }
      options->port = static_cast<int>(port);
    } else if (name == "--key") {
      options->keyFile = value;
    } else if (name == "--fault") {
      const auto mode = kFaultModes.find(value);
      if (mode == kFaultModes.end()) {
        return refuse("unknown fault mode: ", value.c_str(), exitCode);
      }
      options->fault = mode->second;
    } else if (name == "--max-filing") {
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || bytes < 1 || bytes > kMostMaxFiling) {
        return refuse("--max-filing takes 1 to 2147483647 bytes, not ", value.c_str(), exitCode);
      }
      options->maxFiling = bytes;
    } else if (name == "--record") {
      options->recordFile = value;
    } else if (name == "--probe") {
      if (value != "ok" && value != "fail") {
        return refuse("--probe takes ok or fail, not ", value.c_str(), exitCode);
      }
      options->probeAnswers = value == "ok";
    } else {
      return refuse("unknown option ", name.c_str(), exitCode);
    }
  }
  if (options->keyFile.empty()) {
    return refuse("--key is required", "", exitCode);
  }
  return true;
}
