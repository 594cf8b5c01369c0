/*
 * Drives the per-thread step trail by throwing through nested TraceSteps and reading
 * FailureTrail::Describe where the failure is caught. CaughtTrail is the usual catching caller: a
 * trail, then an "outer" step around the work. The tests vary what lies between throw and catch:
 * an inner catch, destructors during unwinding, nested or separate trails, and other threads.
 */
#include "common/base/step_trail.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace base {
namespace {

void Inner() {
  TraceStep step("inner");
  throw std::runtime_error("boom");
}

void Middle() {
  TraceStep step("middle");
  Inner();
}

// The trail is declared outside the try so that it still lives in the catch; by then "outer" has
// left the open steps but is kept in the recorded trail.
std::string CaughtTrail(void (*work)()) {
  FailureTrail trail;
  try {
    TraceStep step("outer");
    work();
  } catch (...) {
    return trail.Describe();
  }
  return "nothing thrown";
}

TEST(StepTrailTest, NamesTheStepsTheFailureUnwound) {
  EXPECT_EQ(CaughtTrail(Middle), "in inner\ncalled from middle\ncalled from outer");
}

TEST(StepTrailTest, AFailureDealtWithInsideIsForgottenByTheNextStep) {
  EXPECT_EQ(CaughtTrail([] {
              try {
                Middle();
              } catch (const std::exception&) {
              }
              // Opened with no exception in flight, this step clears the record of the Middle
              // failure caught just before.
              TraceStep later("later");
              throw std::logic_error("second");
            }),
            "in later\ncalled from outer");
}

TEST(StepTrailTest, StepsOpenedWhileUnwindingDoNotHideTheFailure) {
  struct OnUnwind {
    // Starts and ends with the same count of uncaught exceptions, so it neither clears nor
    // replaces the recorded trail.
    ~OnUnwind() { TraceStep cleanup("cleanup"); }
  };
  EXPECT_EQ(CaughtTrail([] {
              OnUnwind guard;
              Middle();
            }),
            "in inner\ncalled from middle\ncalled from outer");
}

TEST(StepTrailTest, ANestedTrailSharesTheOuterSteps) {
  FailureTrail outer;
  TraceStep route("route");
  std::string seen;
  {
    // Shares outer's state; since the failure is caught before this trail goes, its destructor
    // clears the record, leaving outer only "route".
    FailureTrail inner;
    try {
      Middle();
    } catch (...) {
      seen = inner.Describe();
    }
  }
  EXPECT_EQ(seen, "in inner\ncalled from middle\ncalled from route");
  EXPECT_EQ(outer.Describe(), "in route");
}

// Work on the way out of a failure (a clean-up in a catch) that fails and is
// caught itself: each catch names its own steps only, and the first failure
// keeps its trail as it passes on.
TEST(StepTrailTest, ASeparateTrailKeepsTwoFailuresApart) {
  std::string cleanup_trail;
  const std::string first_trail = CaughtTrail([] {
    TraceStep step("work");
    try {
      Middle();
    } catch (...) {
      // Inside a catch nothing is uncaught, so a step on the shared state would clear the first
      // failure's record; this trail takes the cleanup steps instead.
      FailureTrail separate{FailureTrail::Separate{}};
      try {
        TraceStep cleanup("cleanup");
        throw std::runtime_error("cleanup failed");
      } catch (...) {
        EXPECT_EQ(separate.Describe(), "in cleanup");
      }
      throw;
    }
  });
  EXPECT_EQ(first_trail, "in inner\ncalled from middle\ncalled from work\ncalled from outer");

  FailureTrail outer;
  TraceStep route("route");
  {
    FailureTrail separate{FailureTrail::Separate{}};
    try {
      Middle();
    } catch (...) {
      cleanup_trail = separate.Describe();
    }
  }
  EXPECT_EQ(cleanup_trail, "in inner\ncalled from middle");
  // The outer trail is back and untouched.
  EXPECT_EQ(outer.Describe(), "in route");
}

TEST(StepTrailTest, EachThreadHasItsOwnTrail) {
  FailureTrail trail;
  TraceStep here("main thread");
  std::string other;
  std::thread([&other] { other = CaughtTrail(Middle); }).join();
  EXPECT_EQ(other, "in inner\ncalled from middle\ncalled from outer");
  EXPECT_EQ(trail.Describe(), "in main thread");
  // A thread without a trail records nothing and fails nothing.
  std::thread([] {
    // Current() is null on this thread, so the step does nothing.
    TraceStep lone("lone");
  }).join();
}

}  // namespace
}  // namespace base
