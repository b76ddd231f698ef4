// The POSIX side of platform.h: dlopen, dup2, isatty, iconv.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "platform_posix_io.h"

namespace platform {

namespace {

// The original standard output, once divertStandardOutput has run.
int savedOutput = -1;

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

bool isTerminal(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  const bool terminal = isatty(fd) == 1;
  close(fd);
  return terminal;
}

bool standardOutputIsTerminal() { return savedOutput >= 0 && isatty(savedOutput) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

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
