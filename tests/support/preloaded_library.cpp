/*
 * Restarts the running program through /proc/self/exe with a library preloaded. The environment
 * carries the state across the restart: the second run finds the symbol, clears LD_PRELOAD and
 * returns.
 */
#include "support/preloaded_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void giveUp(const char* program, const char* path, const char* why) {
  std::fprintf(stderr, "%s: %s (%s)\n", program, why, path);
  std::exit(2);
}

}  // namespace

void runWithPreloadedLibrary(const char* path, const char* symbol, char** argv) {
  if (dlsym(RTLD_DEFAULT, symbol) != nullptr) {
    unsetenv("LD_PRELOAD");
    return;
  }
  const char* preload = std::getenv("LD_PRELOAD");
  // Guards against an endless loop: the restart has already happened, and another would end the
  // same way.
  if (preload != nullptr && std::strstr(preload, path) != nullptr) {
    giveUp(argv[0], path, "the library is preloaded but not found");
  }
  setenv("LD_PRELOAD", path, 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : std::string();
  options += "verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  execv("/proc/self/exe", argv);
  // Reached only when execv fails, as it does not return otherwise.
  giveUp(argv[0], path, "cannot run the program again with the library preloaded");
}
