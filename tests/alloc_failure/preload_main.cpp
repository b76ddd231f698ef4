// The test program's entry: runs itself again with the failing allocator
// preloaded when it is not, then the tests - or, started with
// --fresh-process, one run of the loops in a fresh process (fresh_process.h).
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "alloc_failure/allocator_control.h"
#include "alloc_failure/fresh_process.h"

int main(int argc, char** argv) {
  runWithFailingAllocator(argv);
  // The first exception of a thread sets up what unwinding needs; that
  // happens here, before any allocation is refused.
  try {
    throw std::runtime_error("warm-up");
  } catch (const std::exception&) {
  }
  if (argc > 1 && std::strcmp(argv[1], kFreshProcessOption) == 0) {
    return freshProcessMain(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
