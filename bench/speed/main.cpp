// tolma_speed: the library's speed on small and large filings against the
// bare zlib, OpenSSL and libcurl work on the same bytes, in one run.
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bare_crypto.h"
#include "cases.h"
#include "filings.h"
#include "fixed_random.h"
#include "library_calls.h"
#include "options.h"
#include "peak_memory.h"
#include "platform.h"
#include "report.h"
#include "targets.h"
#include "threads_case.h"
#include "tolma_version.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kScalingSmall = 16 * kMiB;
constexpr std::size_t kScalingLarge = 64 * kMiB;

const char* pathName(Path path) {
  switch (path) {
    case Path::kSend:
      return "send";
    case Path::kAnswer:
      return "answer";
    case Path::kTransfer:
      return "transfer";
    case Path::kKeygen:
      return "keygen";
    case Path::kDecode:
      return "decode";
  }
  return "";
}

using Timings = std::map<Path, std::map<std::size_t, PairTiming>>;

// Measures one case and reports it, once more when it misses its target; a
// case that fails (a library call, a check, the service) is reported as
// such and the run goes on.
template <typename Measure>
void record(Report& report, Timings& timings, Path path, std::size_t size, const std::string& label,
            const Measure& measure) {
  judgedOnceMore(report, [&](bool) {
    try {
      const CaseResult result = measure();
      report.measurement(pathName(path), label, result.timing, ratioTarget(path, size), result.note);
      timings[path][size] = result.timing;
    } catch (const std::exception& failure) {
      report.failure(caseLabel(pathName(path), label), failure.what());
    }
  });
}

// The filings' transport key, made from the fixed random stream.
TransportKeyTexts filingTransportKey() {
  FixedRandom fixed;
  fixed.reseed(kTransportKeySeed);
  return makeTransportKeyTexts();
}

// What the cases of the size section share.
struct SizeSetting {
  const Options& options;
  const std::string& transportKey;
  const BareCrypto& crypto;
  std::string url;
};

// One case of the size section, its input made first (untimed).
CaseResult measureCase(const SizeSetting& setting, Path path, std::size_t size) {
  const TimingPlan& plan = setting.options.timing;
  switch (path) {
    case Path::kSend:
      return measureSend(setting.crypto, makeTransferDocument(filingXml(size), setting.transportKey), plan);
    case Path::kAnswer:
      return measureAnswer(setting.crypto, size, plan);
    case Path::kTransfer:
      return measureTransfer(setting.crypto, makeTransferDocument(filingXml(size), setting.transportKey), setting.url,
                             plan);
    default:
      throw std::logic_error("no size case for this path");
  }
}

void measureSizes(const SizeSetting& setting, Report& report, Timings& timings) {
  const Options& options = setting.options;
  if (options.transfer) {
    targetService(options.host, options.port);
  }
  const std::pair<Path, bool> paths[] = {
      {Path::kSend, options.send}, {Path::kAnswer, options.answer}, {Path::kTransfer, options.transfer}};
  for (const std::size_t size : options.sizes) {
    for (const auto& [path, selected] : paths) {
      if (selected) {
        record(report, timings, path, size, sizeText(size),
               [&, path = path] { return measureCase(setting, path, size); });
      }
    }
  }
}

// Each path's t(64 MiB)/t(16 MiB) against its floor's; a miss measures both
// sizes once more.
void reportScaling(const SizeSetting& setting, Report& report, const Timings& timings) {
  for (const auto& [path, bySize] : timings) {
    const auto small = bySize.find(kScalingSmall);
    const auto large = bySize.find(kScalingLarge);
    if (small == bySize.end() || large == bySize.end()) {
      continue;
    }
    judgedOnceMore(report, [&, path = path](bool again) {
      PairTiming smallTiming = small->second;
      PairTiming largeTiming = large->second;
      try {
        if (again) {
          if (path == Path::kTransfer) {
            targetService(setting.options.host, setting.options.port);
          }
          smallTiming = measureCase(setting, path, kScalingSmall).timing;
          largeTiming = measureCase(setting, path, kScalingLarge).timing;
        }
      } catch (const std::exception& failure) {
        report.failure(caseLabel("scaling", pathName(path)), failure.what());
        return;
      }
      const double floorScaling = largeTiming.floor / smallTiming.floor;
      report.scaling(pathName(path), "t(64 MiB)/t(16 MiB)", largeTiming.library / smallTiming.library, floorScaling,
                     scalingTarget(floorScaling));
    });
  }
}

void reportPeakMemory(const Options& options, const std::string& transportKey, Report& report) {
  std::size_t largest = 0;
  for (const std::size_t size : options.sizes) {
    largest = size > largest ? size : largest;
  }
  const std::pair<const char*, bool> paths[] = {
      {"send", options.send}, {"answer", options.answer}, {"transfer", options.transfer}};
  for (const auto& [path, selected] : paths) {
    if (!selected) {
      continue;
    }
    judgedOnceMore(report, [&, path = path](bool) {
      PeakMemory peak;
      std::string error;
      if (!measurePeakMemory(path, largest, ChildSetting{transportKey, options.host, options.port}, &peak, &error)) {
        report.failure(peakLabel(path, largest), error);
        return;
      }
      const bool judged = std::string(path) != "transfer";
      report.peakMemory(path, largest, peak.used(),
                        judged ? std::optional<double>(peakMemoryTarget(largest)) : std::nullopt, peak.sinceStart);
    });
  }
}

// The library's diagnostic lines on standard output: how many, and which.
void reportLibraryOutput(Report& report) {
  std::map<std::string, std::size_t> lines;
  std::size_t count = 0;
  std::istringstream output(platform::divertedOutput());
  std::string line;
  while (std::getline(output, line)) {
    ++lines[line];
    ++count;
  }
  if (count == 0) {
    return;
  }
  constexpr std::size_t kShown = 5;
  std::string which;
  std::size_t shown = 0;
  for (const auto& [text, times] : lines) {
    if (shown++ == kShown) {
      which += ", ...";
      break;
    }
    which += (which.empty() ? "" : ", ") + ("\"" + text + "\" " + std::to_string(times) + "x");
  }
  report.text("the library printed " + std::to_string(count) + " lines on standard output: " + which);
}

int run(const Options& options, std::FILE* out) {
  Report report(out);
  const std::string model = platform::cpuModel();
  report.text("tolma_speed, library " TOLMA_VERSION_STRING "; machine: " + std::to_string(platform::processorCount()) +
              " processors" + (model.empty() ? std::string() : ", " + model));
  const BareCrypto crypto = loadBareCrypto(TOLMA_SPEED_RECIPIENT_CERTIFICATE);

  const bool threads = !options.threadCounts.empty() && (options.send || options.decode || options.transfer);
  const TransportKeyTexts transportKey = options.send || options.transfer || threads ? filingTransportKey()
                                                                                     : TransportKeyTexts();
  const SizeSetting setting{options, transportKey.certificate, crypto,
                            "http://" + options.host + ":" + options.port + "/Varnek2/EMS"};
  Timings timings;
  measureSizes(setting, report, timings);
  reportScaling(setting, report, timings);
  if (options.peakMemory && (options.send || options.answer || options.transfer)) {
    reportPeakMemory(options, transportKey.certificate, report);
  }
  if (options.keygen) {
    Timings keygen;
    record(report, keygen, Path::kKeygen, 0, "RSA-2048", [&] { return measureKeygen(options.timing); });
  }
  if (!options.threadCounts.empty()) {
    measureThreads(options, crypto, transportKey, report);
  }

  reportLibraryOutput(report);
  const std::string verdictOff = options.verdict ? "" : " (verdict off)";
  if (report.missed() == 0) {
    report.text("all targets met" + verdictOff);
  } else {
    report.text("targets missed: " + std::to_string(report.missed()) + verdictOff);
  }
  return report.missed() == 0 || !options.verdict ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "tolma_speed: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  // The library prints diagnostics on standard output; the report keeps to
  // the original stream.
  std::FILE* out = platform::divertStandardOutput();
  if (out == nullptr) {
    std::fprintf(stderr, "tolma_speed: standard output cannot be diverted\n");
    return 2;
  }
  if (!options.peakPath.empty()) {
    return peakMemoryChild(options.peakPath, options.peakSize,
                           ChildSetting{options.transportKey, options.host, options.port}, out);
  }
  try {
    return run(options, out);
  } catch (const std::exception& failure) {
    std::fflush(out);
    std::fprintf(stderr, "tolma_speed: %s\n", failure.what());
    return 2;
  }
}
