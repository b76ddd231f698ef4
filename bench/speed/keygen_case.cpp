#include <algorithm>
#include <memory>

#include "cases.h"
#include "fixed_random.h"
#include "library_calls.h"
#include "rsa_floor.h"

namespace {

// Without a fixed stream each key takes its own time: many runs instead.
constexpr int kUnfixedRepetitions = 25;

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
    result.timing = timeAfterWarmUp(
        [&] {
          fixed->reseed(kTransportKeySeed);
          transportKeyOnce();
        },
        [&] {
          fixed->reseed(kTransportKeySeed);
          rsaFloor(false);
        },
        plan, librarySeconds, floorSeconds);
    result.note = "same random stream, same key on both sides";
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
