#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

// The trace receives whole documents, so it is written only into a plain
// file of this process's own user that the name itself denotes: not a file
// reached through a symbolic link, not one that is hard-linked elsewhere as
// well, and no FIFO, terminal or other device.
bool isOwnPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

}  // namespace

std::FILE* openTraceFile(const char* name) {
  // O_NOFOLLOW refuses a symbolic link as the last component (a dangling
  // one too, so nothing is created at its target); O_NONBLOCK keeps a FIFO
  // without a reader from blocking the open. No O_TRUNC here: a file that
  // another process holds must not be emptied.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    return nullptr;
  }
  // POSIX has no share modes; an exclusive lock taken by every writer is the
  // closest match to denying other writers. Readers take no lock. An
  // existing file loses any wider mode before it is emptied and written.
  if (!isOwnPlainFile(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, 0600) != 0 ||
      ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
  }
  return file;
}

void localTime(std::time_t when, std::tm* out) { ::localtime_r(&when, out); }

}  // namespace platform
