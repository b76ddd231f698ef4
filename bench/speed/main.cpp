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
  }
  return "";
}

using Timings = std::map<Path, std::map<std::size_t, PairTiming>>;

// Measures one case and reports it; a case that fails (a library call, a
// check, the service) is reported as such and the run goes on.
template <typename Measure>
void record(Report& report, Timings& timings, Path path, std::size_t size, const std::string& label,
            const Measure& measure) {
  try {
    const CaseResult result = measure();
    report.measurement(pathName(path), label, result.timing, ratioTarget(path, size), result.note);
    timings[path][size] = result.timing;
  } catch (const std::exception& failure) {
    report.failure(caseLabel(pathName(path), label), failure.what());
  }
}

// The filings' transport key, made from the fixed random stream.
std::string filingTransportKey() {
  FixedRandom fixed;
  fixed.reseed(kTransportKeySeed);
  return makeTransportKey();
}

void measureSizes(const Options& options, const std::string& transportKey, const BareCrypto& crypto, Report& report,
                  Timings& timings) {
  const std::string url = "http://" + options.host + ":" + options.port + "/Varnek2/EMS";
  if (options.transfer) {
    targetService(options.host, options.port);
  }
  const TimingPlan& plan = options.timing;
  for (const std::size_t size : options.sizes) {
    const std::string label = sizeText(size);
    std::string document;
    if (options.send || options.transfer) {
      document = makeTransferDocument(filingXml(size), transportKey);
    }
    if (options.send) {
      record(report, timings, Path::kSend, size, label, [&] { return measureSend(crypto, document, plan); });
    }
    if (options.answer) {
      record(report, timings, Path::kAnswer, size, label, [&] { return measureAnswer(crypto, size, plan); });
    }
    if (options.transfer) {
      record(report, timings, Path::kTransfer, size, label,
             [&] { return measureTransfer(crypto, document, url, plan); });
    }
  }
}

void reportScaling(Report& report, const Timings& timings) {
  for (const auto& [path, bySize] : timings) {
    const auto small = bySize.find(kScalingSmall);
    const auto large = bySize.find(kScalingLarge);
    if (small != bySize.end() && large != bySize.end()) {
      report.scaling(pathName(path), "t(64 MiB)/t(16 MiB)", large->second.library / small->second.library,
                     large->second.floor / small->second.floor, scalingTarget());
    }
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
    PeakMemory peak;
    std::string error;
    if (!measurePeakMemory(path, largest, ChildSetting{transportKey, options.host, options.port}, &peak, &error)) {
      report.failure(peakLabel(path, largest), error);
      continue;
    }
    const bool judged = std::string(path) != "transfer";
    report.peakMemory(path, largest, peak.used(),
                      judged ? std::optional<double>(peakMemoryTarget(largest)) : std::nullopt, peak.sinceStart);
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

  const std::string transportKey = options.send || options.transfer ? filingTransportKey() : std::string();
  Timings timings;
  measureSizes(options, transportKey, crypto, report, timings);
  reportScaling(report, timings);
  if (options.peakMemory && (options.send || options.answer || options.transfer)) {
    reportPeakMemory(options, transportKey, report);
  }
  if (options.keygen) {
    Timings keygen;
    record(report, keygen, Path::kKeygen, 0, "RSA-2048", [&] { return measureKeygen(options.timing); });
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
