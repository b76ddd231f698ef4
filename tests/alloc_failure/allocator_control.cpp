#include "alloc_failure/allocator_control.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ArmFunction = decltype(&failingAllocatorArm);
using DisarmFunction = decltype(&failingAllocatorDisarm);

template <typename Function>
Function allocatorFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

ArmFunction armFunction() {
  static const ArmFunction function = allocatorFunction<ArmFunction>("failingAllocatorArm");
  return function;
}

DisarmFunction disarmFunction() {
  static const DisarmFunction function = allocatorFunction<DisarmFunction>("failingAllocatorDisarm");
  return function;
}

[[noreturn]] void giveUp(const char* why) {
  std::fprintf(stderr, "alloc_failure_tests: %s\n", why);
  std::exit(2);
}

}  // namespace

void runWithFailingAllocator(char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (armFunction() != nullptr && disarmFunction() != nullptr) {
    unsetenv("LD_PRELOAD");
    return;
  }
  if (preload != nullptr && std::strstr(preload, FAILING_ALLOCATOR_PATH) != nullptr) {
    giveUp("the failing allocator is preloaded but not found");
  }
  setenv("LD_PRELOAD", FAILING_ALLOCATOR_PATH, 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : std::string();
  options += "verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  execv("/proc/self/exe", argv);
  giveUp("cannot run the program again with the failing allocator");
}

void armAllocator(int phase, unsigned long failAt, int (*classify)(const void* caller)) {
  armFunction()(phase, failAt, classify);
}

FailingAllocatorReport disarmAllocator() { return disarmFunction()(); }
