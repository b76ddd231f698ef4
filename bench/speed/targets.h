#pragma once

#include <cstddef>
#include <optional>

// The speed targets, all as ratios measured in the same run.

enum class Path { kSend, kAnswer, kTransfer, kKeygen, kDecode };

// The most library/floor may be for `path` at a data part of `bytes`;
// none where only the ratio is shown.
std::optional<double> ratioTarget(Path path, std::size_t bytes);

// The most t(64 MiB)/t(16 MiB) of the library may be, on every path, given
// the floor's in the same run: a large size may leave the caches (and a
// machine with a smaller cache scales worse), for the floor as for the library.
constexpr double kScalingOfFloor = 1.1;
double scalingTarget(double floorScaling);

// The threads section judges the speedup at this many threads against one.
constexpr int kJudgedThreads = 8;
// The least speedup `path` must show there: `factor` times the floor's
// speedup in the same run, or `factor` itself; none where it is only shown.
struct SpeedupTarget {
  double factor;
  bool ofFloor;
};
std::optional<SpeedupTarget> speedupTarget(Path path);

// The most the peak memory of a send or an answer of `bytes` may be, in
// bytes: a multiple of the size plus a fixed allowance.
double peakMemoryTarget(std::size_t bytes);
