#include "common/base/background_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/base/one_shot.h"

namespace base {
namespace {

using namespace std::chrono_literals;

// A failure that escapes a task must not end the process (std::terminate
// would): the test program lives on, and the next task still runs.
TEST(BackgroundTaskTest, AFailureThatEscapesATaskEndsOnlyThatTask) {
  auto thrown = std::make_shared<OneShot<int>>();
  ASSERT_FALSE(StartBackgroundTask([thrown] {
    thrown->Set(1);
    throw std::runtime_error("escaped");
  }));
  ASSERT_TRUE(thrown->WaitUntil(std::chrono::steady_clock::now() + 10s).has_value());
  auto next = std::make_shared<OneShot<int>>();
  ASSERT_FALSE(StartBackgroundTask([next] { next->Set(2); }));
  EXPECT_EQ(next->WaitUntil(std::chrono::steady_clock::now() + 10s), 2);
}

}  // namespace
}  // namespace base
