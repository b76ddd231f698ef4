// The POSIX side of platform.h: dlopen, dup2, open/rename, signals, iconv.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

// The original standard output, once divertStandardOutput has run.
int savedOutput = -1;

constexpr size_t kLongestTemporaryBase = 180;

std::string errorText(int number) { return std::strerror(number); }

bool writeAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    written += static_cast<size_t>(got);
  }
  return true;
}

const char* terminalCharacterSet() { return nl_langinfo(CODESET); }

// iconv moves through its buffers by non-const pointers.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) {
      iconv_close(handle_);
    }
  }
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  size_t convert(char** in, size_t* inLeft, char** out, size_t* outLeft) {
    return iconv(handle_, in, inLeft, out, outLeft);
  }

 private:
  iconv_t handle_;
};

std::string toUtf32(const std::u32string& codePoints) {
  std::string bytes;
  bytes.reserve(codePoints.size() * 4);
  for (const char32_t point : codePoints) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((point >> shift) & 0xff));
    }
  }
  return bytes;
}

}  // namespace

// The library's SONAME: the interface this tool was built for, present in
// every installation, the run-time one without development files included.
const char* defaultLibraryName() { return "libtolma.so.1"; }

void* loadLibrary(const std::string& path, std::string* error) {
  // A plain name is searched in the run path of the object that calls the
  // loader. Sanitizer runtimes wrap dlopen, which makes the wrapper that
  // caller and hides the tool's run path; dlmopen into the base namespace
  // is the same load without the wrapper.
#ifdef LM_ID_BASE
  void* library = dlmopen(LM_ID_BASE, path.c_str(), RTLD_NOW | RTLD_LOCAL);
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (library == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown reason";
  }
  return library;
}

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

void divertStandardOutput() {
  std::fflush(stdout);
  savedOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  // A standard descriptor closed at the start would be handed to the next
  // file opened, and messages meant for it would land in that file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

bool writeStandardOutput(const std::string& bytes, std::string* error) {
  if (savedOutput < 0) {
    *error = "standard output is closed";
    return false;
  }
  if (!writeAll(savedOutput, bytes)) {
    *error = errorText(errno);
    return false;
  }
  return true;
}

namespace {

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

// The temporaries of writeTemporaryBeside not yet placed or removed. Only
// changed while interrupts wait, so the handler never sees half an entry.
constexpr size_t kMostTemporaries = 8;
constexpr size_t kLongestTemporaryName = 4096;
char temporaries[kMostTemporaries][kLongestTemporaryName];
volatile sig_atomic_t temporaryUsed[kMostTemporaries];

bool registerTemporary(const std::string& name) {
  if (name.size() >= kLongestTemporaryName) {
    return false;
  }
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] == 0) {
      std::memcpy(temporaries[at], name.c_str(), name.size() + 1);
      temporaryUsed[at] = 1;
      return true;
    }
  }
  return false;
}

void unregisterTemporary(const std::string& name) {
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] != 0 && name == temporaries[at]) {
      temporaryUsed[at] = 0;
    }
  }
}

void removeTemporariesAndEnd(int signalNumber) {
  for (size_t at = 0; at < kMostTemporaries; ++at) {
    if (temporaryUsed[at] != 0) {
      unlink(temporaries[at]);
      temporaryUsed[at] = 0;
    }
  }
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kInterrupts) {
    sigaddset(&set, number);
  }
  return set;
}

int holdDepth = 0;
sigset_t maskBeforeHold;

mode_t creationMask = 022;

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

unsigned newFileMode(bool ownerOnly) { return ownerOnly ? 0600u : 0666u & ~static_cast<unsigned>(creationMask); }

std::string writeTemporaryBeside(const std::string& file, const std::string& bytes, unsigned mode,
                                 std::string* error) {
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

void prepareInterrupts() {
  creationMask = umask(0);
  umask(creationMask);
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int number : kInterrupts) {
    struct sigaction previous {};
    // An interrupt that the caller chose to ignore (nohup) stays ignored.
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

InterruptHold::InterruptHold() {
  if (holdDepth++ == 0) {
    const sigset_t set = interruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
  }
}

InterruptHold::~InterruptHold() {
  if (--holdDepth == 0) {
    pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
  }
}

void keepInterruptsFromThisThread() {
  const sigset_t set = interruptSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool isTerminal(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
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

bool standardOutputIsTerminal() { return savedOutput >= 0 && isatty(savedOutput) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string rescueFileName(const std::string& prefix, const std::string& suffix) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return prefix + "-" + stamp + "-" + std::to_string(getpid()) + "." + suffix;
}

void useTerminalCharacterSet() { std::setlocale(LC_CTYPE, ""); }

bool decodeTerminalText(const std::string& text, std::u32string* codePoints, size_t* badOffset) {
  codePoints->clear();
  Converter converter("UTF-32LE", terminalCharacterSet());
  if (!converter.valid()) {
    // A character set iconv does not know: only ASCII is certain.
    for (size_t at = 0; at < text.size(); ++at) {
      if (static_cast<unsigned char>(text[at]) >= 0x80) {
        *badOffset = at;
        return false;
      }
      codePoints->push_back(static_cast<unsigned char>(text[at]));
    }
    return true;
  }
  std::string input = text;
  std::string output(4 * text.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  while (converter.convert(&in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
    if (errno != E2BIG) {
      // EILSEQ: not a character of the set; EINVAL: cut off at the end.
      *badOffset = static_cast<size_t>(in - input.data());
      return false;
    }
    const size_t used = static_cast<size_t>(out - output.data());
    output.resize(output.size() * 2);
    out = output.data() + used;
    outLeft = output.size() - used;
  }
  const size_t used = static_cast<size_t>(out - output.data());
  for (size_t at = 0; at + 4 <= used; at += 4) {
    char32_t point = 0;
    for (size_t byte = 0; byte < 4; ++byte) {
      point |= static_cast<char32_t>(static_cast<unsigned char>(output[at + byte])) << (8 * byte);
    }
    codePoints->push_back(point);
  }
  return true;
}

std::string encodeTerminalText(const std::u32string& codePoints) {
  Converter converter(terminalCharacterSet(), "UTF-32LE");
  std::string result;
  if (!converter.valid()) {
    for (const char32_t point : codePoints) {
      result.push_back(point < 0x80 ? static_cast<char>(point) : '?');
    }
    return result;
  }
  std::string input = toUtf32(codePoints);
  std::string output(2 * input.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  while (inLeft > 0) {
    if (converter.convert(&in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) {
      break;
    }
    if (errno == EILSEQ && outLeft > 0) {
      // A character the terminal cannot show.
      *out++ = '?';
      --outLeft;
      in += 4;
      inLeft -= 4;
      continue;
    }
    if (errno != E2BIG && errno != EILSEQ) {
      break;
    }
    const size_t used = static_cast<size_t>(out - output.data());
    output.resize(output.size() * 2);
    out = output.data() + used;
    outLeft = output.size() - used;
  }
  converter.convert(nullptr, nullptr, &out, &outLeft);
  output.resize(static_cast<size_t>(out - output.data()));
  return output;
}

const char* terminalCharacterSetName() { return terminalCharacterSet(); }

}  // namespace platform
