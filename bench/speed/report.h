#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "targets.h"
#include "thread_runs.h"
#include "timing.h"

// The lines of a run, aligned, each judged against its target where it has
// one; counts the targets met and missed. In a trial (see judgedOnceMore) a
// missed target is shown but not yet counted.
class Report {
 public:
  explicit Report(std::FILE* out) : out_(out) {}

  // A line as it is.
  void text(const std::string& line);
  // "send        64 KiB   library 1.234 ms   floor 1.000 ms   1.23x   target <= 1.25x   met"
  void measurement(const std::string& path, const std::string& size, const PairTiming& timing,
                   std::optional<double> target, const std::string& note = std::string());
  // t(large)/t(small) of the library, judged against `target`, and of the floor.
  void scaling(const std::string& path, const std::string& sizes, double library, double floor, double target);
  // One thread count of the threads section: calls per second, CPU time per
  // call and the speedup against 1 thread, of the library and of the floor.
  void threadRow(const std::string& path, const std::string& size, const ThreadRow& row, double librarySpeedup,
                 double floorSpeedup);
  // The speedups at `threads` threads, judged against the target.
  void speedup(const std::string& path, const std::string& size, int threads, double library, double floor,
               const SpeedupTarget& target);
  // A case that could not be measured: counts as a missed target.
  void failure(const std::string& label, const std::string& reason);
  // Peak memory of one call in MiB and as a multiple of the size N.
  void peakMemory(const std::string& path, std::size_t size, std::size_t used, std::optional<double> target,
                  bool sinceStart);

  int missed() const { return missed_; }
  int judged() const { return judged_; }

  // A trial's verdicts count only when none missed; endTrial tells whether
  // one did.
  void beginTrial();
  bool endTrial();

 private:
  std::string verdict(bool met, const std::string& target);

  std::FILE* out_;
  int missed_ = 0;
  int judged_ = 0;
  bool trial_ = false;
  bool trialMissed_ = false;
  int trialJudged_ = 0;
};

// Runs `attempt(again)`, which measures and reports; when a target it
// judges is missed, that measurement counts for nothing and attempt(true)
// measures once more, whose verdicts count: noise on a shared machine does
// not fail a run alone. Both measurements are shown.
template <typename Attempt>
void judgedOnceMore(Report& report, const Attempt& attempt) {
  report.beginTrial();
  attempt(false);
  if (report.endTrial()) {
    attempt(true);
  }
}

// "1 KiB", "64 MiB", "1000 B".
std::string sizeText(std::size_t bytes);
// The leading columns of a measurement line and of a peak-memory line.
std::string caseLabel(const std::string& path, const std::string& size);
std::string peakLabel(const std::string& path, std::size_t size);
std::string threadsLabel(const std::string& path, const std::string& size);
