#include "report.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// `value` with `decimals` places, right-aligned in `width` characters.
std::string fixed(double value, int decimals, std::size_t width = 0) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return rightAligned(text, width);
}

// A time in a unit that keeps four significant digits or so.
std::string duration(double seconds) {
  if (seconds < 1e-3) {
    return fixed(seconds * 1e6, 1, 7) + " us";
  }
  if (seconds < 1) {
    return fixed(seconds * 1e3, 3, 7) + " ms";
  }
  return fixed(seconds, 3, 7) + " s ";
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string sizeText(std::size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) {
    return std::to_string(bytes / 1024) + " KiB";
  }
  return std::to_string(bytes) + " B";
}

void Report::text(const std::string& line) {
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

std::string Report::verdict(bool met, const std::string& target) {
  if (trial_) {
    trialMissed_ = trialMissed_ || !met;
    ++trialJudged_;
    return "target " + target + "   " + (met ? "met" : "missed: measured once more");
  }
  ++judged_;
  missed_ += met ? 0 : 1;
  return "target " + target + "   " + (met ? "met" : "MISSED");
}

void Report::beginTrial() {
  trial_ = true;
  trialMissed_ = false;
  trialJudged_ = 0;
}

bool Report::endTrial() {
  trial_ = false;
  if (!trialMissed_) {
    judged_ += trialJudged_;
  }
  return trialMissed_;
}

void Report::measurement(const std::string& path, const std::string& size, const PairTiming& timing,
                         std::optional<double> target, const std::string& note) {
  const double ratio = timing.floor > 0 ? timing.library / timing.floor : 0;
  std::string line = caseLabel(path, size) + "   library " + duration(timing.library) + "   floor " +
                     duration(timing.floor) + "   " + fixed(ratio, 2, 5) + "x" + "   ";
  line += target ? verdict(ratio <= *target, "<= " + fixed(*target, 2) + "x") : padded("no target", 24);
  line += "   n=" + std::to_string(timing.repetitions);
  if (!note.empty()) {
    line += "   " + note;
  }
  text(line);
}

std::string caseLabel(const std::string& path, const std::string& size) {
  return padded(path, 12) + rightAligned(size, 7);
}

std::string peakLabel(const std::string& path, std::size_t size) {
  return padded("peak memory", 12) + padded(path, 10) + rightAligned(sizeText(size), 7);
}

std::string threadsLabel(const std::string& path, const std::string& size) {
  return padded("threads", 12) + padded(path, 10) + rightAligned(size, 7);
}

void Report::failure(const std::string& label, const std::string& reason) {
  ++judged_;
  ++missed_;
  text(label + "   FAILED: " + reason);
}

void Report::scaling(const std::string& path, const std::string& sizes, double library, double floor, double target) {
  text(padded("scaling", 12) + padded(path, 10) + sizes + "   library " + fixed(library, 2, 5) + "   floor " +
       fixed(floor, 2, 5) + "   " +
       verdict(library <= target, "<= " + fixed(target, 2) + " (" + fixed(kScalingOfFloor, 1) + "x the floor's)"));
}

namespace {

std::string threadsText(int threads) { return std::to_string(threads) + (threads == 1 ? " thread" : " threads"); }

std::string rate(double callsPerSecond) { return fixed(callsPerSecond, 0, 8) + "/s"; }

}  // namespace

void Report::threadRow(const std::string& path, const std::string& size, const ThreadRow& row, double librarySpeedup,
                       double floorSpeedup) {
  text(threadsLabel(path, size) + "   " + padded(threadsText(row.threads), 10) + "   library " +
       rate(row.library.callsPerSecond) + "  " + duration(row.library.cpuPerCall) + " CPU  " +
       fixed(librarySpeedup, 2, 5) + "x   floor " + rate(row.floor.callsPerSecond) + "  " +
       duration(row.floor.cpuPerCall) + " CPU  " + fixed(floorSpeedup, 2, 5) + "x");
}

void Report::speedup(const std::string& path, const std::string& size, int threads, double library, double floor,
                     const SpeedupTarget& target) {
  const double least = target.ofFloor ? target.factor * floor : target.factor;
  const std::string targetText = target.ofFloor
                                     ? ">= " + fixed(target.factor, 2) + " x floor = " + fixed(least, 2) + "x"
                                     : ">= " + fixed(least, 2) + "x";
  text(threadsLabel(path, size) + "   speedup at " + threadsText(threads) + "   library " + fixed(library, 2, 5) +
       "x   floor " + fixed(floor, 2, 5) + "x   " + verdict(library >= least, targetText));
}

void Report::peakMemory(const std::string& path, std::size_t size, std::size_t used, std::optional<double> target,
                        bool sinceStart) {
  const double usedBytes = static_cast<double>(used);
  std::string line = peakLabel(path, size) + "   " + fixed(usedBytes / kMiB, 1, 8) + " MiB" + " = " +
                     fixed(usedBytes / static_cast<double>(size), 2, 5) + " N" + "   ";
  line += target ? verdict(usedBytes <= *target, "<= " + fixed(*target / kMiB, 1) + " MiB") : std::string("no target");
  if (sinceStart) {
    line += "   (peak since the child's start: includes making the input)";
  }
  text(line);
}
