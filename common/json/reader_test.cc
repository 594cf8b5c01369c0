#include "common/json/reader.h"

#include <gtest/gtest.h>

namespace json {
namespace {

TEST(JsonParseTest, Smoke) {
  auto r = Parse("{\"a\":1}", ParseMode::kWholeText);
  ASSERT_FALSE(r.error) << r.error.Text();
  EXPECT_EQ(r.value["a"], 1);
}

}  // namespace
}  // namespace json
