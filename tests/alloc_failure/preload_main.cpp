// The test program's entry: runs itself again with the failing allocator
// preloaded when it is not, then the tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "alloc_failure/allocator_control.h"

int main(int argc, char** argv) {
  runWithFailingAllocator(argv);
  // The first exception of a thread sets up what unwinding needs; that
  // happens here, before any allocation is refused.
  try {
    throw std::runtime_error("warm-up");
  } catch (const std::exception&) {
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
