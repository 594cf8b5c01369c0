/*
 * Pins the exact JSON of the time-out body, for the default record and for one with every field
 * set.
 */
#include "src/handler/timeout_response.h"

#include <gtest/gtest.h>

namespace handler {
namespace {

TEST(TimeoutResponseTest, ExactBody) {
  EXPECT_EQ(Encode(NewTimeoutResponse()),
            "{\"executionContext\":{\"executionError\":\"\",\"execDurationMillis\":0,\"timedOut\":true}}");
  timeoutResponse r;
  r.ExecutionContext = {"a&b", 7, false};
  EXPECT_EQ(Encode(r),
            "{\"executionContext\":{\"executionError\":\"a\\u0026b\",\"execDurationMillis\":7,\"timedOut\":false}}");
}

}  // namespace
}  // namespace handler
