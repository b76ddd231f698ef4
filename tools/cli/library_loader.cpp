#include "library_loader.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "tool_errors.h"

namespace {

template <typename Function>
void bind(void* library, const std::string& path, const char* name, Function* function) {
  void* symbol = platform::librarySymbol(library, name);
  if (symbol == nullptr) {
    throw LibraryUnavailable("the library " + path + " lacks the function " + name);
  }
  // The platform hands out an object pointer; the function has its own type.
  static_assert(sizeof symbol == sizeof *function, "function and object pointers differ in size");
  std::memcpy(function, &symbol, sizeof *function);
}

}  // namespace

std::string libraryToLoad(const std::string& chosen) {
  if (!chosen.empty()) {
    return chosen;
  }
  const char* fromEnvironment = std::getenv("TOLMA_LIBRARY");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  return platform::defaultLibraryName();
}

TolmaFunctions loadTolma(const std::string& path) {
  std::string error;
  void* library = platform::loadLibrary(path, &error);
  if (library == nullptr) {
    throw LibraryUnavailable("cannot load the library " + path + ": " + error);
  }
  TolmaFunctions functions;
  bind(library, path, "NivraInit", &functions.nivraInit);
  bind(library, path, "NivraMakeVarnekXML", &functions.nivraMakeVarnekXML);
  bind(library, path, "NivraValidateVarnekXML", &functions.nivraValidateVarnekXML);
  bind(library, path, "MakeVarnekXML", &functions.makeVarnekXML);
  bind(library, path, "EncodeSigUser", &functions.encodeSigUser);
  bind(library, path, "NivraTransfer", &functions.nivraTransfer);
  bind(library, path, "MakeTransportKey", &functions.makeTransportKey);
  bind(library, path, "NivraDecodeVarnekXML_ND", &functions.nivraDecodeVarnekXMLND);
  bind(library, path, "FreeMemory", &functions.freeMemory);
  return functions;
}
