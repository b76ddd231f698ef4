// The idle pool behind the reused deflate streams: as many objects kept as
// were in use at once lately, none ended while that number holds, the
// surplus ended when fewer users come, and never more than its bound.
#include "codecs/idle_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMostKept = 16;
// Periods by the count of takes alone, so that each case is the same on any
// machine.
constexpr std::size_t kPeriod = 32;
using Pool = IdlePool<int, kMostKept>;

// Uses `users` objects at once, as that many threads would: each takes one
// (or makes one when none is idle), then all give theirs back. Counts what
// was made and what the pool handed out to be ended.
struct Round {
  std::set<int*> used;
  std::size_t made = 0;
  std::size_t ended = 0;
};

Round useAtOnce(Pool& pool, std::size_t users) {
  Round round;
  std::vector<Pool::Owned> held;
  for (std::size_t i = 0; i < users; ++i) {
    Pool::Owned surplus;
    Pool::Owned object = pool.take(&surplus);
    round.ended += surplus != nullptr ? 1u : 0u;
    if (object == nullptr) {
      object = std::make_unique<int>(0);
      ++round.made;
    }
    round.used.insert(object.get());
    held.push_back(std::move(object));
  }
  for (Pool::Owned& object : held) {
    round.ended += pool.giveBack(std::move(object)) != nullptr ? 1u : 0u;
  }
  return round;
}

TEST(IdlePool, AsManyUsersAtOnceAsBeforeReuseEveryObjectAndEndNone) {
  Pool pool(kPeriod, std::chrono::seconds(0));
  const Round first = useAtOnce(pool, 8);
  EXPECT_EQ(first.made, 8u);
  EXPECT_EQ(first.ended, 0u);
  // Over many periods of the same concurrency nothing is made or ended
  // again: the same eight objects serve.
  for (int i = 0; i < 40; ++i) {
    const Round again = useAtOnce(pool, 8);
    EXPECT_EQ(again.made, 0u);
    EXPECT_EQ(again.ended, 0u);
    EXPECT_EQ(again.used, first.used);
  }
  EXPECT_EQ(pool.counts().idle, 8u);
  EXPECT_EQ(pool.counts().inUse, 0u);
}

TEST(IdlePool, FewerUsersEndTheSurplusWithinTwoPeriods) {
  Pool pool(kPeriod, std::chrono::seconds(0));
  useAtOnce(pool, 8);
  std::size_t ended = 0;
  std::size_t made = 0;
  for (std::size_t i = 0; i < 2 * kPeriod + 8; ++i) {
    const Round single = useAtOnce(pool, 1);
    ended += single.ended;
    made += single.made;
  }
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(ended, 7u);
  EXPECT_EQ(pool.counts().idle, 1u);
  // More users again: the pool grows back to them.
  useAtOnce(pool, 5);
  EXPECT_EQ(pool.counts().idle, 5u);
}

TEST(IdlePool, AThreadGetsBackTheObjectItGaveBackRatherThanTheNewest) {
  Pool pool(kPeriod, std::chrono::seconds(0));
  Pool::Owned surplus;
  ASSERT_EQ(pool.take(&surplus), nullptr);
  ASSERT_EQ(pool.take(&surplus), nullptr);
  Pool::Owned mine = std::make_unique<int>(1);
  Pool::Owned theirs = std::make_unique<int>(2);
  int* const own = mine.get();
  pool.giveBack(std::move(mine));
  std::thread([&] { pool.giveBack(std::move(theirs)); }).join();
  Pool::Owned again = pool.take(&surplus);
  EXPECT_EQ(again.get(), own);
  pool.giveBack(std::move(again));
}

TEST(IdlePool, KeepsNoMoreThanItsBound) {
  Pool pool(kPeriod, std::chrono::seconds(0));
  const Round crowd = useAtOnce(pool, 3 * kMostKept);
  EXPECT_EQ(crowd.ended, 2 * kMostKept);
  EXPECT_EQ(pool.counts().idle, kMostKept);
  const Round next = useAtOnce(pool, 3 * kMostKept);
  EXPECT_EQ(next.made, 2 * kMostKept);
}

}  // namespace
