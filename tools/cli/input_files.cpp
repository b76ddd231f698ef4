#include "input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data_encoding.h"
#include "messages.h"
#include "platform_files.h"
#include "tool_errors.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string readTextFileChecks(const std::string& path, std::string content) {
  const size_t nul = content.find('\0');
  if (nul != std::string::npos) {
    throw FileError(path + " holds a NUL byte (byte " + std::to_string(nul + 1) + "), but a text is needed");
  }
  return content;
}

[[noreturn]] void cannotRead(const std::string& path, int number) {
  throw FileError("cannot read " + path + ": " + std::strerror(number));
}

}  // namespace

std::string readInputFile(const std::string& path) {
  if (path == "-") {
    static bool taken = false;
    if (taken) {
      throw UsageError("standard input (-) can be read only once");
    }
    taken = true;
    std::string content;
    std::string error;
    if (!platform::readStandardInput(&content, &error)) {
      throw FileError("cannot read standard input: " + error);
    }
    if (content.empty()) {
      throw FileError("standard input is empty");
    }
    return content;
  }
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

std::string readTextFile(const std::string& path) { return readTextFileChecks(path, readInputFile(path)); }

std::string readDataFile(const std::string& path) {
  std::string content = readInputFile(path);
  std::string warning;
  // The encoding first: a UTF-16 file is told as such, not by its NUL bytes.
  checkDataFileEncoding(content, path, &warning);
  content = readTextFileChecks(path, std::move(content));
  if (!warning.empty()) {
    printMessage("warning: " + warning);
  }
  return content;
}
