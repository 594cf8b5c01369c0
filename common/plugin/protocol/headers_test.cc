/*
 * Checks the Headers map: exact, case-sensitive lookups, first-value reads, entries with empty
 * lists that still count as present, and setters that replace whole lists while AddKeyValue
 * appends.
 */
#include "common/plugin/protocol/headers.h"

#include <gtest/gtest.h>

namespace protocol {
namespace {

TEST(HeadersTest, LookupsUseTheExactNameAndTheFirstValue) {
  Headers headers{{"X-Request-Id", {"first", "second"}}, {"Empty", {}}};
  EXPECT_EQ(headers.GetKeyValue("X-Request-Id"), "first");
  EXPECT_EQ(headers.GetKeyValues("X-Request-Id"), (std::vector<std::string>{"first", "second"}));
  // The lowercase spelling is a different key, so both lookups come back empty.
  EXPECT_EQ(headers.GetKeyValue("x-request-id"), "");
  EXPECT_TRUE(headers.GetKeyValues("x-request-id").empty());
  EXPECT_EQ(headers.GetKeyValue("Empty"), "");
  EXPECT_TRUE(headers.Has("Empty"));
  EXPECT_FALSE(headers.Has("Missing"));
}

TEST(HeadersTest, SettersReplaceTheWholeEntry) {
  Headers headers{{"A", {"1", "2"}}};
  headers.SetKeyValue("A", "3");
  EXPECT_EQ(headers.GetKeyValues("A"), std::vector<std::string>{"3"});
  headers.SetKeyValues("A", {"4", "5"});
  EXPECT_EQ(headers.GetKeyValues("A"), (std::vector<std::string>{"4", "5"}));
  // An empty list still creates the entry, so Has is true for "B".
  headers.SetKeyValues("B", {});
  EXPECT_TRUE(headers.Has("B"));
  headers.AddKeyValue("A", "6");
  EXPECT_EQ(headers.GetKeyValues("A"), (std::vector<std::string>{"4", "5", "6"}));
  headers.Remove("A");
  EXPECT_FALSE(headers.Has("A"));
  // Only "B" is left once "A" is removed.
  EXPECT_EQ(headers.size(), 1u);
}

}  // namespace
}  // namespace protocol
