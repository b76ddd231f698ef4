// The POSIX side of platform_files.h: stat, open with O_EXCL, fsync,
// rename and link.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform_files.h"
#include "platform_posix_io.h"
#include "platform_temporaries.h"

namespace platform {

namespace {

constexpr size_t kLongestTemporaryBase = 180;
constexpr int kLongestLinkChain = 40;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The names of standard output: the descriptor is diverted to standard
// error inside this process, so they must not be opened.
bool namesStandardOutput(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// The file a chain of symbolic links ends at; false when it is too long.
bool followLinks(const std::string& path, std::string* target) {
  std::string current = path;
  for (int hop = 0; hop < kLongestLinkChain; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = current;
      return true;
    }
    std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), link.data(), link.size());
    if (length < 0) {
      *target = current;
      return true;
    }
    link.resize(static_cast<size_t>(length));
    current = !link.empty() && link[0] == '/' ? link : folderOf(current) + "/" + link;
  }
  return false;
}

// The permission bits the process's file-creation mask leaves. Read once,
// by setting it and putting it back, before any other thread makes files.
mode_t creationMask() {
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return mask;
}

}  // namespace

bool inspectOutput(const std::string& path, OutputPlace* place, std::string* error) {
  *place = OutputPlace();
  if (namesStandardOutput(path)) {
    place->kind = OutputPlace::Kind::kStandardOutput;
    return true;
  }
  // The system's own names for devices and descriptors are written as they
  // are: /dev/stderr may lead to a regular file, which is not ours to replace.
  if (startsWith(path, "/dev/") || startsWith(path, "/proc/")) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
      *error = errorText(errno);
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      *error = errorText(EISDIR);
      return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
      *error = errorText(errno);
      return false;
    }
    place->kind = OutputPlace::Kind::kDirect;
    place->file = path;
    return true;
  }
  std::string target;
  if (!followLinks(path, &target)) {
    *error = errorText(ELOOP);
    return false;
  }
  struct stat status {};
  if (stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      *error = errorText(EISDIR);
      return false;
    }
    if (access(target.c_str(), W_OK) != 0) {
      *error = errorText(errno);
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      place->kind = OutputPlace::Kind::kDirect;
      place->file = target;
      return true;
    }
    place->exists = true;
    place->mode = static_cast<unsigned>(status.st_mode & 07777);
  } else if (errno != ENOENT) {
    *error = errorText(errno);
    return false;
  }
  if (!target.empty() && target.back() == '/') {
    *error = errorText(EISDIR);
    return false;
  }
  const std::string folder = folderOf(target);
  struct stat folderStatus {};
  if (stat(folder.c_str(), &folderStatus) != 0) {
    *error = "the folder " + folder + " cannot be used: " + errorText(errno);
    return false;
  }
  if (!S_ISDIR(folderStatus.st_mode)) {
    *error = folder + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "the folder " + folder + " is not writable: " + errorText(errno);
    return false;
  }
  place->kind = OutputPlace::Kind::kFile;
  place->file = target;
  return true;
}

unsigned newFileMode(bool ownerOnly) { return ownerOnly ? 0600u : 0666u & ~static_cast<unsigned>(creationMask()); }

std::string writeTemporaryBeside(const std::string& file, const std::string& bytes, unsigned mode, std::string* error) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  const std::string base = file.substr(folder.size()).substr(0, kLongestTemporaryBase);
  if (base.empty()) {
    *error = errorText(EISDIR);
    return std::string();
  }
  struct stat existing {};
  const bool replacing = stat(file.c_str(), &existing) == 0;
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      *error = errorText(errno);
      return std::string();
    }
    if (!registerTemporary(name)) {
      close(fd);
      unlink(name.c_str());
      *error = "the name is too long, or too many files are staged";
      return std::string();
    }
    if (replacing && (existing.st_uid != geteuid() || existing.st_gid != getegid())) {
      // Best effort: only the owner's own group, or root, can keep it.
      const int kept = fchown(fd, existing.st_uid, existing.st_gid);
      static_cast<void>(kept);
    }
    const bool written = writeAll(fd, bytes) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
      *error = errorText(written ? errno : writeError);
      removeFile(name);
      return std::string();
    }
    return name;
  }
  *error = "no free temporary name";
  return std::string();
}

bool placeFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
  int placed = -1;
  if (replace) {
    placed = rename(from.c_str(), to.c_str());
  } else {
    placed = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link is
      // refused as well when the name is taken.
      placed = link(from.c_str(), to.c_str());
      if (placed == 0) {
        unlink(from.c_str());
      }
    }
  }
  if (placed != 0) {
    *error = errorText(errno);
    return false;
  }
  unregisterTemporary(from);
  return true;
}

void removeFile(const std::string& path) {
  unlink(path.c_str());
  unregisterTemporary(path);
}

bool writeDirect(const std::string& path, const std::string& bytes, std::string* error) {
  struct stat status {};
  const bool regular = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  // Through a name such as /dev/stderr a regular file is added to, never cut.
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_APPEND : 0));
  if (fd < 0) {
    *error = errorText(errno);
    return false;
  }
  const bool written = writeAll(fd, bytes);
  const int writeError = errno;
  if (close(fd) != 0 || !written) {
    *error = errorText(written ? errno : writeError);
    return false;
  }
  return true;
}

std::string writeRescueFile(const std::string& name, const std::string& bytes, std::string* error) {
  std::vector<std::string> folders;
  char here[4096];
  if (getcwd(here, sizeof here) != nullptr) {
    folders.emplace_back(here);
  }
  const char* temporary = std::getenv("TMPDIR");
  folders.emplace_back(temporary != nullptr && *temporary == '/' ? temporary : "/tmp");
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    folders.emplace_back(home);
  }
  *error = "no folder to keep it in";
  for (const std::string& folder : folders) {
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *error = errorText(errno);
      continue;
    }
    const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) == 0 && written) {
      return path;
    }
    *error = errorText(written ? errno : writeError);
    unlink(path.c_str());
  }
  return std::string();
}

bool readStandardInput(std::string* bytes, std::string* error) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      *error = errorText(errno);
      return false;
    }
    bytes->append(chunk, static_cast<size_t>(got));
  }
}

std::string rescueFileName(const std::string& prefix, const std::string& suffix) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return prefix + "-" + stamp + "-" + std::to_string(getpid()) + "." + suffix;
}

}  // namespace platform
