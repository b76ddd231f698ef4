#include "support/tolma_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <stdexcept>

namespace {

#ifdef _WIN32
HMODULE loadedLibrary() {
  static HMODULE handle = [] {
    HMODULE loaded = LoadLibraryA(TOLMA_LIBRARY_PATH);
    if (loaded == nullptr) {
      throw std::runtime_error("cannot load the library: error " + std::to_string(GetLastError()));
    }
    return loaded;
  }();
  return handle;
}

void* findSymbol(const char* name) {
  // GetProcAddress gives a function pointer; callers cast back to the
  // function's own type.
  const FARPROC symbol = GetProcAddress(loadedLibrary(), name);
  void* object = nullptr;
  static_assert(sizeof object == sizeof symbol, "function and object pointers differ in size");
  std::memcpy(&object, &symbol, sizeof object);
  return object;
}
#else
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

void* findSymbol(const char* name) { return dlsym(loadedLibrary(), name); }
#endif

}  // namespace

void* tolmaSymbol(const char* name) {
  void* symbol = findSymbol(name);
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
