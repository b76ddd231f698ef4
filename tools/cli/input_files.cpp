#include "input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tool_errors.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void cannotRead(const std::string& path, int number) {
  throw FileError("cannot read " + path + ": " + std::strerror(number));
}

}  // namespace

std::string readInputFile(const std::string& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    cannotRead(path, errno);
  }
  std::string content;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    content.append(chunk, got);
  }
  if (std::ferror(file.get())) {
    cannotRead(path, errno != 0 ? errno : EIO);
  }
  if (content.empty()) {
    throw FileError(path + " is empty");
  }
  return content;
}

std::string readTextFile(const std::string& path) {
  std::string content = readInputFile(path);
  const size_t nul = content.find('\0');
  if (nul != std::string::npos) {
    throw FileError(path + " holds a NUL byte (byte " + std::to_string(nul + 1) + "), but a text is needed");
  }
  return content;
}
