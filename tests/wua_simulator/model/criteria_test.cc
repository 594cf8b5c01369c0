/*
 * Checks that ParseCriteria reads the clauses it supports and returns nothing for any text outside
 * that subset.
 */
#include "tests/wua_simulator/model/criteria.h"

#include <gtest/gtest.h>

namespace wua_sim {
namespace {

TEST(CriteriaTest, ReadsClausesJoinedByAnd) {
  // Mixed-case "AND", extra blanks around '=' and a quoted value holding a hyphen must all be
  // accepted, with the quotes stripped.
  const auto clauses = ParseCriteria("IsInstalled=0 AND  UpdateID = '2c9f-AB' and RevisionNumber=201");
  ASSERT_TRUE(clauses.has_value());
  ASSERT_EQ(clauses->size(), 3u);
  EXPECT_EQ((*clauses)[0].name, "IsInstalled");
  EXPECT_EQ((*clauses)[0].value, "0");
  EXPECT_EQ((*clauses)[1].value, "2c9f-AB");
  EXPECT_EQ((*clauses)[2].value, "201");
}

TEST(CriteriaTest, RefusesWhatTheSimulatorDoesNotKnow) {
  // These cover empty text, "or", parentheses, another operator, an unknown name, a missing value,
  // an unclosed quote, a trailing "and" and a missing joiner.
  for (const char* text : {"", "IsInstalled=0 or IsHidden=0", "(IsInstalled=0)", "IsInstalled<1",
                           "CategoryIDs contains 'x'", "IsInstalled=", "UpdateID='open",
                           "IsInstalled=0 and", "IsInstalled=0 IsHidden=0"}) {
    EXPECT_FALSE(ParseCriteria(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace wua_sim
