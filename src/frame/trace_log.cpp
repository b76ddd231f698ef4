#include "frame/trace_log.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

void TraceLog::open(const char* name) {
  const std::lock_guard<std::mutex> hold(lock_);
  closeLocked();
  if (name == nullptr || name[0] == '\0') {
    return;
  }
  file_ = platform::openTraceFile(name);
  if (file_ != nullptr) {
    std::setbuf(file_, nullptr);
    open_.store(true, std::memory_order_release);
  }
}

void TraceLog::setLevel(const char* text) {
  if (text == nullptr) {
    return;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  level_ = static_cast<int32_t>(std::atoi(text));
}

void TraceLog::close() {
  const std::lock_guard<std::mutex> hold(lock_);
  closeLocked();
}

void TraceLog::closeLocked() {
  if (file_ != nullptr) {
    open_.store(false, std::memory_order_release);
    std::fclose(file_);
    file_ = nullptr;
  }
}

void TraceLog::write(int32_t level, const char* format, ...) {
  if (!isOpen()) {
    return;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  if (file_ == nullptr || level > level_) {
    return;
  }
  std::tm local{};
  platform::localTime(std::time(nullptr), &local);
  std::fprintf(file_, "%02d%02d%02d:", local.tm_hour, local.tm_min, local.tm_sec);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file_, format, arguments);
  va_end(arguments);
  std::fflush(file_);
}
