#include <share.h>

#include "platform/platform.h"

namespace platform {

std::FILE* openTraceFile(const char* name) {
  // Text mode, truncated; other processes may read but not write.
  return ::_fsopen(name, "w", _SH_DENYWR);
}

void localTime(std::time_t when, std::tm* out) { ::localtime_s(out, &when); }

}  // namespace platform
