#include "support/tolma_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

void* loadedLibrary() {
  static void* handle = [] {
    void* loaded = dlopen(TOLMA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
      throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
    }
    return loaded;
  }();
  return handle;
}

}  // namespace

void* tolmaSymbol(const char* name) {
  void* symbol = dlsym(loadedLibrary(), name);
  if (symbol == nullptr) {
    throw std::runtime_error(std::string("the library does not export ") + name);
  }
  return symbol;
}

Status::Status(int size) : buffer(static_cast<size_t>(size > 0 ? size : 1), '#'), length(size) {}

Result::~Result() {
  if (pointer_ != nullptr) {
    TOLMA_FN(FreeMemory)(&pointer_);
  }
}

Status initSettings(std::vector<const char*> pairs) {
  pairs.push_back(nullptr);
  Status status;
  TOLMA_FN(NivraInit)(&status.code, status.message(), &status.length, pairs.data());
  return status;
}
