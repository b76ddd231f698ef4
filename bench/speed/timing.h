#pragma once

#include <functional>
#include <vector>

// The median for work whose time varies from run to run; the minimum for
// work that is the same every time (a key from a fixed random stream),
// where only noise makes a run slower.
enum class Statistic { kMedian, kMinimum };

// How many times each side runs: enough that each runs `minSeconds` in
// total, at least `minRepetitions` and at most `maxRepetitions` times;
// `fixedRepetitions`, when not 0, overrides all three.
struct TimingPlan {
  double minSeconds = 0.4;
  int minRepetitions = 3;
  int maxRepetitions = 3000;
  int fixedRepetitions = 0;
  Statistic statistic = Statistic::kMedian;
};

// The median (or minimum) times of both sides, in seconds, and the
// repetitions of each.
struct PairTiming {
  double library = 0;
  double floor = 0;
  int repetitions = 0;
};

// Runs each side once untimed, then alternates library and floor (library,
// floor, library, floor, ...) so that both meet the same machine state, and
// takes each side's median or minimum as the plan says (steady_clock).
PairTiming timeAlternating(const std::function<void()>& library, const std::function<void()>& floor,
                           const TimingPlan& plan);

// The same after warm-up runs the caller made and timed itself (for work
// too slow to run once more only to warm up).
PairTiming timeAfterWarmUp(const std::function<void()>& library, const std::function<void()>& floor,
                           const TimingPlan& plan, double warmLibrary, double warmFloor);

// The seconds `work` takes once (steady_clock).
double secondsOf(const std::function<void()>& work);

double median(std::vector<double> values);
