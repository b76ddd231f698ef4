#include "frame/trace_log.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

void TraceLog::open(const char* name) {
  close();
  if (name == nullptr || name[0] == '\0') {
    return;
  }
  file_ = platform::openTraceFile(name);
  if (file_ != nullptr) {
    std::setbuf(file_, nullptr);
  }
}

void TraceLog::setLevel(const char* text) {
  if (text == nullptr) {
    return;
  }
  level_ = static_cast<int32_t>(std::atoi(text));
}

void TraceLog::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void TraceLog::write(int32_t level, const char* format, ...) {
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
