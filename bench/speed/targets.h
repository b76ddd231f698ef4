#pragma once

#include <cstddef>
#include <optional>

// The speed targets, all as ratios measured in the same run.

enum class Path { kSend, kAnswer, kTransfer, kKeygen };

// The most library/floor may be for `path` at a data part of `bytes`;
// none where only the ratio is shown.
std::optional<double> ratioTarget(Path path, std::size_t bytes);

// The most t(64 MiB)/t(16 MiB) of the library may be, on every path.
double scalingTarget();

// The most the peak memory of a send or an answer of `bytes` may be, in
// bytes: a multiple of the size plus a fixed allowance.
double peakMemoryTarget(std::size_t bytes);
