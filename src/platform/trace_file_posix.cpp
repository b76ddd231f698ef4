#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

std::FILE* openTraceFile(const char* name) {
  // No O_TRUNC here: a file that another process holds must not be emptied.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return nullptr;
  }
  // POSIX has no share modes; an exclusive lock taken by every writer is the
  // closest match to denying other writers. Readers take no lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
  }
  return file;
}

void localTime(std::time_t when, std::tm* out) { ::localtime_r(&when, out); }

}  // namespace platform
