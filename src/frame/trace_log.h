#pragma once

#include <cstdint>
#include <cstdio>

// The optional trace file. Level 0 lines are the call trace, level 9 adds
// result addresses and whole documents. Each line starts with the local time
// as hhmmss and a colon. The file may hold whole documents, so it is created
// readable and writable by its owner only.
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

  int32_t level() const { return level_; }
  bool isOpen() const { return file_ != nullptr; }

#if defined(__GNUC__)
  __attribute__((format(printf, 3, 4)))
#endif
  void write(int32_t level, const char* format, ...);

 private:
  std::FILE* file_ = nullptr;
  int32_t level_ = 0;
};

// The process-wide trace log, constructed when the library is loaded.
TraceLog& traceLog();
