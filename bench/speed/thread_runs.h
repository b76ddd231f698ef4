#pragma once

#include <functional>
#include <vector>

// One call made on several threads at once for a while.
struct ThreadRun {
  double callsPerSecond = 0;  // all threads together, by the wall clock
  double cpuPerCall = 0;      // seconds of the calling threads' own CPU time
};

// Starts `threads` threads; each makes one untimed call (its warm-up), then
// all make calls as fast as they can for about `seconds`. Counts the calls
// and the CPU time of these threads alone (not of threads that serve them,
// such as the responder's). Rethrows the first failure of a call.
ThreadRun runOnThreads(int threads, double seconds, const std::function<void()>& call);

// The library and its floor at each thread count: the medians of `rounds`
// runs of each, made in interleaved order (each round runs every count,
// library then floor) so that all meet the same machine state.
struct ThreadRow {
  int threads = 0;
  ThreadRun library;
  ThreadRun floor;
};
std::vector<ThreadRow> measureOnThreads(const std::vector<int>& counts, int rounds, double seconds,
                                        const std::function<void()>& library, const std::function<void()>& floor);
