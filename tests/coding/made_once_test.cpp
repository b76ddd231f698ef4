// The process-wide objects made on first use: made once, shared, made again
// after a failed attempt, and released when the library is unloaded. They
// are static, as the library's are: each registers itself for unloading.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "openssl_base/made_once.h"
#include "platform/unload.h"

namespace {

std::atomic<int> attempts{0};
std::atomic<int> released{0};
std::atomic<bool> failNext{false};

int* makeNumber() {
  ++attempts;
  if (failNext.exchange(false)) {
    return nullptr;
  }
  return new int(42);
}

void releaseNumber(int* number) {
  ++released;
  delete number;
}

TEST(MadeOnce, AFailedMakingIsTriedAgainThenTheObjectIsShared) {
  static MadeOnce<int> number(makeNumber, releaseNumber);
  failNext = true;
  EXPECT_EQ(number.get(), nullptr);
  int* first = number.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(number.get(), first);
  EXPECT_EQ(attempts, 2);
}

TEST(MadeOnce, ThreadsThatMakeItAtOnceAllGetTheSameObject) {
  static MadeOnce<int> number(makeNumber, releaseNumber);
  // The counters are shared with the other cases of this program, which may
  // run before this one in the same process.
  const int attemptsBefore = attempts;
  const int releasedBefore = released;
  std::vector<int*> seen(8);
  std::vector<std::thread> threads;
  for (int*& slot : seen) {
    threads.emplace_back([&slot] { slot = number.get(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int* object : seen) {
    EXPECT_EQ(object, seen[0]);
  }
  // Every object made beside the shared one was released.
  EXPECT_EQ((attempts - attemptsBefore) - (released - releasedBefore), 1);
}

std::atomic<int> unloadMade{0};
std::atomic<int> unloadReleased{0};
int* makeForUnload() {
  ++unloadMade;
  return new int(7);
}
void releaseForUnload(int* number) {
  ++unloadReleased;
  delete number;
}

TEST(MadeOnce, UnloadingReleasesTheSharedObjectAndTheNextCallMakesItAgain) {
  static MadeOnce<int> number(makeForUnload, releaseForUnload);
  ASSERT_NE(number.get(), nullptr);
  platform::runReleasesAtUnload();
  EXPECT_EQ(unloadReleased, 1);
  ASSERT_NE(number.get(), nullptr);
  EXPECT_EQ(unloadMade, 2);
  // Registered again when made again: the next unloading releases it too.
  platform::runReleasesAtUnload();
  EXPECT_EQ(unloadReleased, 2);
}

}  // namespace
