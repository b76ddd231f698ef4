#include "alloc_failure/allocator_control.h"

#include <dlfcn.h>

#include "support/preloaded_library.h"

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

}  // namespace

void runWithFailingAllocator(char** argv) {
  runWithPreloadedLibrary(FAILING_ALLOCATOR_PATH, "failingAllocatorArm", argv);
}

void armAllocator(int phase, unsigned long failAt, int (*classify)(const void* caller)) {
  armFunction()(phase, failAt, classify);
}

FailingAllocatorReport disarmAllocator() { return disarmFunction()(); }
