#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

const char kUsage[] =
    "usage: tolma_speed [OPTION...] [HOST PORT]\n"
    "Measures the library against the bare zlib, OpenSSL and libcurl work on the same bytes.\n"
    "HOST PORT: the local clearing service, needed by the transfer path.\n"
    "  --sizes LIST        data part sizes, e.g. 1024,64K,16M (default 1K,64K,1M,16M,64M)\n"
    "  --paths LIST        of send,answer,transfer,keygen,decode (default all; decode has threads only)\n"
    "  --threads LIST      thread counts of the threads section (default 1,2,4,8; 1 is always measured)\n"
    "  --thread-sizes LIST data part sizes of the threads section (default 1K)\n"
    "  --no-threads        leave out the threads section\n"
    "  --min-time SECONDS  time each side runs at least per case, and each threaded run (default 0.4)\n"
    "  --quick             --min-time 0.05, at most 3 repetitions a case\n"
    "  --repetitions N     exactly N repetitions a case after the warm-up (rounds of the threads section)\n"
    "  --no-peak-memory    leave out the peak-memory child runs\n"
    "  --no-verdict        show the targets but always exit with 0\n"
    "Exit status: 0 all targets met (or --no-verdict), 1 a target missed, 2 usage or setup error.\n";

namespace {

constexpr std::size_t kMaxSize = std::size_t{1} << 30;

bool parseSize(const std::string& text, std::size_t* size) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) {
    return false;
  }
  const std::string unit = end;
  unsigned long long factor = 1;
  if (unit == "K" || unit == "k" || unit == "KiB") {
    factor = 1024;
  } else if (unit == "M" || unit == "m" || unit == "MiB") {
    factor = 1024 * 1024;
  } else if (!unit.empty()) {
    return false;
  }
  if (value == 0 || value > kMaxSize / factor) {
    return false;
  }
  *size = static_cast<std::size_t>(value * factor);
  return true;
}

std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream stream(list);
  std::string part;
  while (std::getline(stream, part, ',')) {
    parts.push_back(part);
  }
  return parts;
}

bool parseSizes(const std::string& list, std::vector<std::size_t>* sizes) {
  sizes->clear();
  for (const std::string& item : items(list)) {
    std::size_t size = 0;
    if (!parseSize(item, &size)) {
      return false;
    }
    sizes->push_back(size);
  }
  return !sizes->empty();
}

bool parsePaths(const std::string& list, Options* options) {
  options->send = options->answer = options->transfer = options->keygen = options->decode = false;
  for (const std::string& item : items(list)) {
    if (item == "send") {
      options->send = true;
    } else if (item == "answer") {
      options->answer = true;
    } else if (item == "transfer") {
      options->transfer = true;
    } else if (item == "keygen") {
      options->keygen = true;
    } else if (item == "decode") {
      options->decode = true;
    } else {
      return false;
    }
  }
  return options->send || options->answer || options->transfer || options->keygen || options->decode;
}

constexpr int kMaxThreads = 256;

bool parseThreadCounts(const std::string& list, std::vector<int>* counts) {
  *counts = {1};
  for (const std::string& item : items(list)) {
    char* end = nullptr;
    const long count = std::strtol(item.c_str(), &end, 10);
    if (end == item.c_str() || *end != '\0' || count < 1 || count > kMaxThreads) {
      return false;
    }
    if (std::find(counts->begin(), counts->end(), count) == counts->end()) {
      counts->push_back(static_cast<int>(count));
    }
  }
  std::sort(counts->begin(), counts->end());
  return true;
}

bool parsePositive(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && *value > 0;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options* options, std::string* error) {
  options->sizes = {1024, 64 * 1024, 1024 * 1024, 16 * 1024 * 1024, 64 * 1024 * 1024};
  options->threadCounts = {1, 2, 4, 8};
  options->threadSizes = {1024};
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (option == "--sizes" && hasValue) {
      if (!parseSizes(argv[++i], &options->sizes)) {
        *error = std::string("bad size list: ") + argv[i];
        return false;
      }
    } else if (option == "--paths" && hasValue) {
      if (!parsePaths(argv[++i], options)) {
        *error = std::string("bad path list: ") + argv[i];
        return false;
      }
    } else if (option == "--threads" && hasValue) {
      if (!parseThreadCounts(argv[++i], &options->threadCounts)) {
        *error = std::string("bad thread counts: ") + argv[i];
        return false;
      }
    } else if (option == "--thread-sizes" && hasValue) {
      if (!parseSizes(argv[++i], &options->threadSizes)) {
        *error = std::string("bad size list: ") + argv[i];
        return false;
      }
    } else if (option == "--no-threads") {
      options->threadCounts.clear();
    } else if (option == "--min-time" && hasValue) {
      if (!parsePositive(argv[++i], &options->timing.minSeconds)) {
        *error = std::string("bad time: ") + argv[i];
        return false;
      }
    } else if (option == "--repetitions" && hasValue) {
      if (!parsePositive(argv[++i], &number) || number > 100000) {
        *error = std::string("bad repetition count: ") + argv[i];
        return false;
      }
      options->timing.fixedRepetitions = static_cast<int>(number);
    } else if (option == "--quick") {
      options->timing.minSeconds = 0.05;
      options->timing.maxRepetitions = 3;
    } else if (option == "--no-peak-memory") {
      options->peakMemory = false;
    } else if (option == "--no-verdict") {
      options->verdict = false;
    } else if (option == "--peak-memory" && i + 2 < argc) {
      options->peakPath = argv[++i];
      if (!parseSize(argv[++i], &options->peakSize)) {
        *error = std::string("bad size: ") + argv[i];
        return false;
      }
    } else if (option == "--transport-key" && hasValue) {
      options->transportKey = argv[++i];
    } else if (option.compare(0, 2, "--") == 0) {
      *error = "unknown option or missing value: " + option;
      return false;
    } else {
      positional.push_back(option);
    }
  }
  if (positional.size() == 2) {
    options->host = positional[0];
    options->port = positional[1];
  } else if (!positional.empty()) {
    *error = "give the service as HOST PORT";
    return false;
  }
  const bool needsService = options->peakPath.empty() ? options->transfer : options->peakPath == "transfer";
  if (needsService && options->host.empty()) {
    *error = "the transfer path needs the clearing service: HOST PORT";
    return false;
  }
  return true;
}
