/*
 * Measures call rate and CPU time per call at several thread counts. runOnThreads() waits until
 * its workers have made one untimed call, releases them together and stops them when the time is
 * up. The workers count locally and add to the shared state as they finish, so the totals are
 * complete only after the joins. measureOnThreads() repeats this in rounds and takes medians.
 */
#include "thread_runs.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "platform.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;

ThreadRun medianRun(const std::vector<ThreadRun>& runs) {
  std::vector<double> rates;
  std::vector<double> cpu;
  for (const ThreadRun& run : runs) {
    rates.push_back(run.callsPerSecond);
    cpu.push_back(run.cpuPerCall);
  }
  // The medians are taken separately, so the rate and the CPU time may come from different runs.
  return ThreadRun{median(rates), median(cpu)};
}

// What the workers of one run share.
struct RunState {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::atomic<long long> calls{0};
  // Guards cpuSeconds and failure; the fields above are atomic.
  std::mutex lock;
  double cpuSeconds = 0;
  std::exception_ptr failure;
};

void work(RunState& state, const std::function<void()>& call) {
  long long calls = 0;
  double cpu = 0;
  try {
    // Does first-call work, such as setting up thread-local state, before the timing starts.
    call();
    ++state.ready;
    while (!state.go) {
      std::this_thread::yield();
    }
    const double start = platform::threadCpuSeconds();
    while (!state.stop) {
      call();
      ++calls;
    }
    cpu = platform::threadCpuSeconds() - start;
  } catch (...) {
    const std::lock_guard<std::mutex> hold(state.lock);
    state.failure = state.failure ? state.failure : std::current_exception();
    // A worker that fails in its first call must still report ready, or runOnThreads() would wait
    // for ever.
    ++state.ready;
    state.stop = true;
  }
  state.calls += calls;
  const std::lock_guard<std::mutex> hold(state.lock);
  state.cpuSeconds += cpu;
}

}  // namespace

ThreadRun runOnThreads(int threads, double seconds, const std::function<void()>& call) {
  RunState state;
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] { work(state, call); });
  }
  while (state.ready < threads) {
    std::this_thread::yield();
  }
  const Clock::time_point start = Clock::now();
  state.go = true;
  while (!state.stop && Clock::now() - start < std::chrono::duration<double>(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state.stop = true;
  for (std::thread& worker : workers) {
    worker.join();
  }
  // Read after the joins, because calls still running at the stop are counted too and their time
  // must be included.
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
  const double calls = static_cast<double>(state.calls);
  // 4000 calls in 2 s of wall time with 8 s of CPU time give 2000 calls per second and 2 ms per
  // call.
  return ThreadRun{calls / wall, calls > 0 ? state.cpuSeconds / calls : 0};
}

std::vector<ThreadRow> measureOnThreads(const std::vector<int>& counts, int rounds, double seconds,
                                        const std::function<void()>& library, const std::function<void()>& floor) {
  std::vector<std::vector<ThreadRun>> libraryRuns(counts.size());
  std::vector<std::vector<ThreadRun>> floorRuns(counts.size());
  for (int round = 0; round < rounds; ++round) {
    // Going through all counts within a round spreads a slow drift of the machine over them,
    // instead of charging it to one count.
    for (std::size_t i = 0; i < counts.size(); ++i) {
      libraryRuns[i].push_back(runOnThreads(counts[i], seconds, library));
      floorRuns[i].push_back(runOnThreads(counts[i], seconds, floor));
    }
  }
  std::vector<ThreadRow> rows;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    rows.push_back(ThreadRow{counts[i], medianRun(libraryRuns[i]), medianRun(floorRuns[i])});
  }
  return rows;
}
