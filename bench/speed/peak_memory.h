#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Peak memory of one library call on a data part of N bytes, measured in a
// child run of this program so that nothing the parent holds counts.

// What the child found: the resident memory before the input was made and
// its high-water mark over the call, in bytes. `sinceStart` is set where the
// mark could not be reset after the input was made.
struct PeakMemory {
  std::size_t baseline = 0;
  std::size_t peak = 0;
  bool sinceStart = false;
  std::size_t used() const { return peak > baseline ? peak - baseline : 0; }
};

// Where a child run files: the filing's transport key (certificate text)
// and the clearing service (for the transfer path).
struct ChildSetting {
  std::string transportKey;
  std::string host;
  std::string port;
};

// Parent side: runs this program with --peak-memory PATH SIZE and the
// setting, and reads its line; false with *error when the child fails.
bool measurePeakMemory(const std::string& path, std::size_t size, const ChildSetting& setting, PeakMemory* result,
                       std::string* error);

// Child side: makes the input of PATH (send, answer or transfer) at `size`,
// resets the high-water mark, makes the call once and writes the figures as
// one line to `out`. Returns the exit status.
int peakMemoryChild(const std::string& path, std::size_t size, const ChildSetting& setting, std::FILE* out);
