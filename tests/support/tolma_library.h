#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tolma.h"

// Finds an exported function of the shared library by name, loading the
// library on first use, as an application does. Throws when it is missing.
void* tolmaSymbol(const char* name);

template <typename Function>
Function tolmaFunction(const char* name) {
  return reinterpret_cast<Function>(tolmaSymbol(name));
}

// TOLMA_FN(NivraInit) is the library's NivraInit, typed from tolma.h.
#define TOLMA_FN(name) tolmaFunction<decltype(&::name)>(#name)

// Status arguments with a message buffer of `size` bytes, pre-filled with a
// marker byte so that tests see what the library wrote.
struct Status {
  explicit Status(int size = 1024);
  int code = -12345;
  std::vector<char> buffer;
  int length;

  char* message() { return buffer.data(); }
  // Up to the first NUL, never past the buffer.
  std::string text() const { return std::string(buffer.data(), strnlen(buffer.data(), buffer.size())); }
};

// A string the library returned, given back through FreeMemory.
class Result {
 public:
  explicit Result(char* pointer) : pointer_(pointer) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();

  bool isNull() const { return pointer_ == nullptr; }
  std::string text() const { return pointer_ != nullptr ? std::string(pointer_) : std::string(); }
  char* get() const { return pointer_; }

 private:
  char* pointer_;
};

// Calls NivraInit with the pairs and a terminating null; returns the status.
Status initSettings(std::vector<const char*> pairs);
