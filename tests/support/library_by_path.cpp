/*
 * Loads one shared library by its path, looks up its exports by name and unloads it on
 * destruction, on Windows and on systems with dlopen. The helpers below call the exports through
 * that object, so it must outlive each pointer taken from it. Strings the library returns pass
 * through `take`, which copies them and hands the original back to the library.
 */
#include "support/library_by_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <stdexcept>

LibraryByPath::LibraryByPath(const std::string& path) {
#ifdef _WIN32
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr) {
    throw std::runtime_error("LoadLibrary " + path + ": error " + std::to_string(GetLastError()));
  }
#else
  // RTLD_NOW makes an unresolved function fail here rather than at its first call, and RTLD_LOCAL
  // keeps the library's symbols from serving others loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw std::runtime_error(std::string("dlopen: ") + dlerror());
  }
#endif
}

LibraryByPath::~LibraryByPath() {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

void* LibraryByPath::symbol(const char* name) const {
#ifdef _WIN32
  // GetProcAddress gives a function pointer; callers cast back to the
  // function's own type.
  const FARPROC found = GetProcAddress(static_cast<HMODULE>(handle_), name);
  void* object = nullptr;
  static_assert(sizeof object == sizeof found, "function and object pointers differ in size");
  std::memcpy(&object, &found, sizeof object);
#else
  void* object = dlsym(handle_, name);
#endif
  if (object == nullptr) {
    throw std::runtime_error(std::string("the library does not export ") + name);
  }
  return object;
}

// The copy must come before FreeMemory, which gets the address of the pointer. A null result reads
// as "" and is passed to FreeMemory all the same.
std::string LibraryByPath::take(char* result) const {
  const std::string text = result != nullptr ? result : "";
  LIBRARY_EXPORT(*this, FreeMemory)(&result);
  return text;
}

int initSettingsOf(const LibraryByPath& library, std::vector<const char*> pairs) {
  // The null marks the end of the list; `pairs` is a copy, so the caller's vector stays as it was.
  pairs.push_back(nullptr);
  Status status;
  LIBRARY_EXPORT(library, NivraInit)(&status.code, status.message(), &status.length, pairs.data());
  return status.code;
}

int fileOnceWith(const LibraryByPath& library) {
  Status built;
  const std::string document = library.take(LIBRARY_EXPORT(library, NivraMakeVarnekXML)(
      &built.code, built.message(), &built.length,
      "<Filing><DatenTeil><Meldung><Betrag>5</Betrag></Meldung></DatenTeil></Filing>", "Meldung", "Monatsbericht",
      "send-Auth", "482913706", "48213", "Olbrich Feinmechanik", nullptr));
  if (built.code != 0) {
    throw std::runtime_error("NivraMakeVarnekXML: " + std::to_string(built.code) + " " + built.text());
  }
  // One buffer and length serve both calls: MakeVarnekXML gets them first, and NivraTransfer then
  // gets the same two.
  unsigned char key[24] = {};
  int keyLength = 0;
  Status sealed;
  const std::string sending = library.take(LIBRARY_EXPORT(library, MakeVarnekXML)(
      &sealed.code, sealed.message(), &sealed.length, document.c_str(), key, &keyLength));
  if (sealed.code != 0) {
    throw std::runtime_error("MakeVarnekXML: " + std::to_string(sealed.code) + " " + sealed.text());
  }
  Status sent;
  // The returned text is taken only to give its memory back. A failed transfer does not throw,
  // since its status is the result.
  library.take(LIBRARY_EXPORT(library, NivraTransfer)(&sent.code, sent.message(), &sent.length, sending.c_str(), key,
                                                      &keyLength));
  return sent.code;
}
