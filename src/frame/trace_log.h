#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

// The optional trace file. Level 0 lines are the call trace, level 9 adds
// result addresses and whole documents. Each line starts with the local time
// as hhmmss and a colon. The file may hold whole documents, so it is created
// readable and writable by its owner only.
//
// Safe to use from several threads: one lock covers the file and the level,
// so each line is written whole, and a file is closed or switched only
// between two lines, never under a writer.
class TraceLog {
 public:
  TraceLog() = default;
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  ~TraceLog() { close(); }

  // Closes any open file, then opens `name` truncated (null or empty: off).
  // A file that cannot be opened leaves tracing off without a report.
  void open(const char* name);
  // Null keeps the level; the empty text gives 0; otherwise atoi's value.
  void setLevel(const char* text);
  void close();

  bool isOpen() const { return open_.load(std::memory_order_acquire); }

#if defined(__GNUC__)
  __attribute__((format(printf, 3, 4)))
#endif
  void
  write(int32_t level, const char* format, ...);

 private:
  void closeLocked();

  mutable std::mutex lock_;
  std::FILE* file_ = nullptr;
  int32_t level_ = 0;
  // Whether a file is open, readable without the lock: a write while tracing
  // is off costs no lock.
  std::atomic<bool> open_{false};
};

// The process-wide trace log, constructed when the library is loaded.
TraceLog& traceLog();
