// The process-wide objects made on first use: made once, shared, and made
// again after a failed attempt.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "coding/made_once.h"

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
  MadeOnce<int> number(makeNumber, releaseNumber);
  failNext = true;
  EXPECT_EQ(number.get(), nullptr);
  int* first = number.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(number.get(), first);
  EXPECT_EQ(attempts, 2);
  delete first;
}

TEST(MadeOnce, ThreadsThatMakeItAtOnceAllGetTheSameObject) {
  MadeOnce<int> number(makeNumber, releaseNumber);
  std::vector<int*> seen(8);
  std::vector<std::thread> threads;
  for (int*& slot : seen) {
    threads.emplace_back([&number, &slot] { slot = number.get(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int* object : seen) {
    EXPECT_EQ(object, seen[0]);
  }
  // Every object made beside the shared one was released.
  EXPECT_EQ(attempts - released, 1);
  delete seen[0];
}

}  // namespace
