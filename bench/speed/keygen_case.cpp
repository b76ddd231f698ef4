#include <algorithm>
#include <memory>

#include "cases.h"
#include "fixed_random.h"
#include "library_calls.h"
#include "rsa_floor.h"

namespace {

// Without a fixed stream each key takes its own time: many runs instead.
constexpr int kUnfixedRepetitions = 25;
// With one, every run makes the same key and only noise makes one slower:
// the minimum of enough runs.
constexpr int kFixedRepetitions = 12;

}  // namespace

CaseResult measureKeygen(const TimingPlan& plan) {
  CaseResult result;
  auto fixed = std::make_unique<FixedRandom>();
  // A floor key and a library key from the same seed are the same key only
  // when both draw the fixed stream. These runs are the warm-up too.
  std::string floorKey;
  std::string libraryKey;
  fixed->reseed(kTransportKeySeed);
  const double floorSeconds = secondsOf([&] { floorKey = rsaFloor(true); });
  fixed->reseed(kTransportKeySeed);
  const double librarySeconds = secondsOf([&] { libraryKey = certificateModulus(makeTransportKey()); });
  if (!floorKey.empty() && libraryKey == floorKey) {
    TimingPlan fixedPlan = plan;
    fixedPlan.statistic = Statistic::kMinimum;
    fixedPlan.minRepetitions = std::max(fixedPlan.minRepetitions, kFixedRepetitions);
    fixedPlan.maxRepetitions = std::max(fixedPlan.maxRepetitions, kFixedRepetitions);
    result.timing = timeAfterWarmUp(
        [&] {
          fixed->reseed(kTransportKeySeed);
          transportKeyOnce();
        },
        [&] {
          fixed->reseed(kTransportKeySeed);
          rsaFloor(false);
        },
        fixedPlan, librarySeconds, floorSeconds);
    result.note = "same random stream, same key on both sides: minimum times";
    return result;
  }
  // Which side does not draw it: a second floor key tells.
  fixed->reseed(kTransportKeySeed);
  const bool floorFixed = !floorKey.empty() && rsaFloor(true) == floorKey;
  fixed.reset();
  TimingPlan many = plan;
  if (many.fixedRepetitions == 0) {
    many.minRepetitions = std::max(many.minRepetitions, kUnfixedRepetitions);
    many.maxRepetitions = std::max(many.maxRepetitions, kUnfixedRepetitions);
  }
  result.timing = timeAlternating(
      transportKeyOnce, [] { rsaFloor(false); }, many);
  // A library with a copy of OpenSSL of its own (the static Windows DLL)
  // does not see this program's random method.
  result.note = floorFixed ? "the library does not draw the fixed random stream: medians of random keys"
                           : "the random stream could not be fixed: medians of random keys";
  return result;
}
