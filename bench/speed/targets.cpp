#include "targets.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// Each row holds from its size on, up to the next row of the same path.
struct RatioRow {
  Path path;
  std::size_t fromBytes;
  double maxRatio;
};

constexpr RatioRow kRatioTargets[] = {
    {Path::kSend, 0, 1.50},        {Path::kSend, 64 * kKiB, 1.25},
    {Path::kSend, 1 * kMiB, 1.10}, {Path::kAnswer, 64 * kKiB, 1.25},  // below 64 KiB the ratio is only shown
    {Path::kTransfer, 0, 1.25},    {Path::kKeygen, 0, 1.10},          // one key, no size
};

constexpr double kPeakPerByte = 4;
constexpr double kPeakAllowance = 16.0 * kMiB;

}  // namespace

std::optional<double> ratioTarget(Path path, std::size_t bytes) {
  std::optional<double> target;
  for (const RatioRow& row : kRatioTargets) {
    if (row.path == path && row.fromBytes <= bytes) {
      target = row.maxRatio;
    }
  }
  return target;
}

double scalingTarget(double floorScaling) { return kScalingOfFloor * floorScaling; }

std::optional<SpeedupTarget> speedupTarget(Path path) {
  switch (path) {
    case Path::kDecode:
      return SpeedupTarget{5.0, false};
    case Path::kSend:
    case Path::kTransfer:
      return SpeedupTarget{0.9, true};  // within the noise of the floor's
    default:
      return std::nullopt;
  }
}

double peakMemoryTarget(std::size_t bytes) { return kPeakPerByte * static_cast<double>(bytes) + kPeakAllowance; }
