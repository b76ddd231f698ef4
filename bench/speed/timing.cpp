#include "timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

// From the warm-up: the count that lets the faster side reach the time.
int repetitionsFor(const TimingPlan& plan, double library, double floor) {
  if (plan.fixedRepetitions > 0) {
    return plan.fixedRepetitions;
  }
  const double fastest = std::max(std::min(library, floor), 1e-9);
  const double wanted = std::ceil(plan.minSeconds / fastest);
  const double least = std::max(wanted, static_cast<double>(plan.minRepetitions));
  return static_cast<int>(std::min(least, static_cast<double>(plan.maxRepetitions)));
}

}  // namespace

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PairTiming timeAlternating(const std::function<void()>& library, const std::function<void()>& floor,
                           const TimingPlan& plan) {
  const double warmLibrary = secondsOf(library);
  const double warmFloor = secondsOf(floor);
  return timeAfterWarmUp(library, floor, plan, warmLibrary, warmFloor);
}

PairTiming timeAfterWarmUp(const std::function<void()>& library, const std::function<void()>& floor,
                           const TimingPlan& plan, double warmLibrary, double warmFloor) {
  PairTiming timing;
  timing.repetitions = repetitionsFor(plan, warmLibrary, warmFloor);
  std::vector<double> libraryTimes;
  std::vector<double> floorTimes;
  libraryTimes.reserve(static_cast<std::size_t>(timing.repetitions));
  floorTimes.reserve(static_cast<std::size_t>(timing.repetitions));
  for (int i = 0; i < timing.repetitions; ++i) {
    libraryTimes.push_back(secondsOf(library));
    floorTimes.push_back(secondsOf(floor));
  }
  if (plan.statistic == Statistic::kMinimum) {
    timing.library = *std::min_element(libraryTimes.begin(), libraryTimes.end());
    timing.floor = *std::min_element(floorTimes.begin(), floorTimes.end());
  } else {
    timing.library = median(libraryTimes);
    timing.floor = median(floorTimes);
  }
  return timing;
}
