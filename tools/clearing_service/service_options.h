#pragma once

#include <cstdint>
#include <string>

// What an answer to a filing looks like; one mode per service instance.
enum class FaultMode {
  kNone,        // a proper answer
  kHttp404,     // status 404
  kHttp500,     // status 500
  kEmptyBody,   // status 200, empty body
  kRedirect,    // status 302 with the proper answer as body
  kReset,       // half the answer, then a connection reset
  kStall,       // reads the request, then stays silent
  kTrickle,     // the proper answer in small pieces over about 3 s
  kLarge,       // a proper answer whose text is several megabytes
  kBrokenPart,  // data part: Base64 of bytes that are no PKCS#7 structure
  kWrongKey,    // data part encrypted under another key than the session key
  kEmptyPart,   // accepted, with an empty data part
  kRefuse,      // the filing opens, but is refused with return code 30
};

// The largest filing taken by default, and the most --max-filing takes (what
// the library can send at all).
constexpr std::uint64_t kDefaultMaxFiling = std::uint64_t{64} << 20;
constexpr std::uint64_t kMostMaxFiling = 2147483647;

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string keyFile;
  FaultMode fault = FaultMode::kNone;
  bool probeAnswers = true;
  std::uint64_t maxFiling = kDefaultMaxFiling;  // bytes of a request body
  std::string recordFile;                       // gets a line per filing taken; empty: none
};

// Parses the command line. Returns false after printing the reason (or the
// help, then *exitCode is 0) to the matching stream.
bool parseOptions(int argc, char** argv, ServiceOptions* options, int* exitCode);
