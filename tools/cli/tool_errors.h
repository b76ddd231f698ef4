#pragma once

// The failures that end a run, each with its exit status (main.cpp).

#include <stdexcept>
#include <string>

// The command line is wrong: exit 2, with a hint to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file cannot be read or written, or holds no usable content: exit 2.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library cannot be loaded or lacks a function: exit 1.
class LibraryUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call of the library reported a status: exit 1. The message is the
// library's own (Latin-1).
class LibraryFailure : public std::runtime_error {
 public:
  LibraryFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // a library status, a refused filing
constexpr int kExitUsage = 2;    // wrong usage, unusable files
