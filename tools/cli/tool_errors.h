#pragma once

// The failures that end a run, each with its exit status (main.cpp).

#include <stdexcept>
#include <string>

// The command line is wrong: kExitUsage, with a hint to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be read or written, or holds no usable content, or an input
// would send what must not be sent: kExitUsage. Thrown before anything is
// sent; after a sending, outputs that fail are rescued instead.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library cannot be loaded or lacks a function: kExitNoLibrary.
class LibraryUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call of the library reported a status: kExitFailure. The message is
// the library's own (Latin-1).
class LibraryFailure : public std::runtime_error {
 public:
  LibraryFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Exit statuses, one for each outcome a script may need to tell apart.
constexpr int kExitSuccess = 0;    // done; a filing: accepted
constexpr int kExitFailure = 1;    // the library reported a status
constexpr int kExitUsage = 2;      // wrong usage or unusable files; nothing was sent
constexpr int kExitRefused = 3;    // the service did not accept the filing
constexpr int kExitRescued = 4;    // the answer went to a rescue file, not where asked
constexpr int kExitNoLibrary = 5;  // the library cannot be loaded
