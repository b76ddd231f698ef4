#pragma once

#include <string>
#include <vector>

#include "support/tolma_library.h"

// The library loaded by its path, alone, for as long as the object lives:
// for tests of unloading, which cannot use the shared loader of
// tolma_library.h, as that keeps its library loaded for good.
class LibraryByPath {
 public:
  // Throws std::runtime_error when the library does not load.
  explicit LibraryByPath(const std::string& path);
  LibraryByPath(const LibraryByPath&) = delete;
  LibraryByPath& operator=(const LibraryByPath&) = delete;
  ~LibraryByPath();

  // An export, cast to its type as tolma.h declares it; throws when missing.
  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // A string the library returned, copied and given back through FreeMemory.
  std::string take(char* result) const;

 private:
  void* symbol(const char* name) const;
  void* handle_;
};
#define LIBRARY_EXPORT(library, name) (library).function<decltype(&::name)>(#name)

// NivraInit with the pairs; its status.
int initSettingsOf(const LibraryByPath& library, std::vector<const char*> pairs);

// Builds, seals and sends one filing; the status of NivraTransfer. Throws
// std::runtime_error when the building or the sealing fails.
int fileOnceWith(const LibraryByPath& library);
