#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "timing.h"

// The command line of tolma_speed:
//   tolma_speed [OPTION...] [HOST PORT]
// HOST and PORT name the clearing service for the transfer path (as
// with_service.sh appends them).
struct Options {
  std::vector<std::size_t> sizes;
  bool send = true;
  bool answer = true;
  bool transfer = true;
  bool keygen = true;
  bool decode = true;  // in the threads section only
  bool peakMemory = true;
  bool verdict = true;
  TimingPlan timing;
  // The threads section: the thread counts (1 always among them, first) and
  // the data part sizes; no counts leave it out.
  std::vector<int> threadCounts;
  std::vector<std::size_t> threadSizes;
  std::string host;
  std::string port;

  // The hidden child run of one case for its peak memory:
  //   --peak-memory send|answer|transfer SIZE [--transport-key TEXT] [HOST PORT]
  // with the parent's transport key as one line of Base64.
  std::string peakPath;
  std::size_t peakSize = 0;
  std::string transportKey;
};

extern const char kUsage[];

// False with the reason in *error on a usage error.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);
