/*
 * Checks OneShot's hand-over: a value set on another thread reaches a waiter, a missed deadline
 * gives nullopt but leaves a later value available, and only the first Set counts while the value
 * can be taken once.
 */
#include "common/base/one_shot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(OneShotTest, ValueFromAnotherThreadReachesTheWaiter) {
  // Held through a shared_ptr the producer thread copies, with a move-only value type.
  auto slot = std::make_shared<OneShot<std::unique_ptr<std::string>>>();
  std::thread producer([slot] {
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(slot->Set(std::make_unique<std::string>("reply")));
  });
  std::optional<std::unique_ptr<std::string>> got = slot->WaitUntil(Clock::now() + 60s);
  producer.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(**got, "reply");
}

TEST(OneShotTest, DeadlineWithoutValueGivesNothing) {
  OneShot<int> slot;
  // A deadline of now with no value set returns at once with nothing.
  EXPECT_EQ(slot.WaitUntil(Clock::now()), std::nullopt);
  // The value that comes late is still there for a later wait.
  EXPECT_TRUE(slot.Set(7));
  // A deadline already past still takes a value that is in place.
  EXPECT_EQ(slot.WaitUntil(Clock::now() - 1s), 7);
}

TEST(OneShotTest, OnlyTheFirstSetCountsAndTheValueIsTakenOnce) {
  OneShot<std::string> slot;
  EXPECT_TRUE(slot.Set("first"));
  EXPECT_FALSE(slot.Set("second"));
  EXPECT_EQ(slot.WaitUntil(Clock::now() + 60s), "first");
  // Already taken, so nothing is left even though the value was set.
  EXPECT_EQ(slot.WaitUntil(Clock::now()), std::nullopt);
  // Set stays refused after the take, since the first Set claimed the slot for good.
  EXPECT_FALSE(slot.Set("third"));
}

}  // namespace
}  // namespace base
