/*
 * Tests Router for whole-path, case-sensitive matching and first-added-wins order. They also cover
 * literal text taken verbatim, segment and pattern variables with their parameters, and braces
 * inside patterns. Refused templates keep their index, the empty template matches only the empty
 * path, and long paths stay under the pattern size limit.
 */
#include "common/plugin/protocol/http/router.h"

#include <gtest/gtest.h>

namespace protocol::http {
namespace {

// params_ holds the parameters of the last successful Find and is left unchanged after a miss.
class RouterTest : public ::testing::Test {
 protected:
  // Index of the entry that serves `path`, or -1.
  int Find(std::string_view path) {
    auto match = router_.Find(path);
    if (match) params_ = match->params;
    return match ? static_cast<int>(match->entry) : -1;
  }
  Router router_;
  std::map<std::string, std::string> params_;
};

TEST_F(RouterTest, MatchesWholePathsExactly) {
  ASSERT_FALSE(router_.Add("/os-patching/assessment").error);
  ASSERT_FALSE(router_.Add("/os-patching/install").error);
  EXPECT_EQ(Find("/os-patching/assessment"), 0);
  EXPECT_EQ(Find("/os-patching/install"), 1);
  // A trailing slash, an extra suffix, a prefix of the template and a change of case all fail,
  // because the literal must cover the path byte for byte.
  EXPECT_EQ(Find("/os-patching/assessment/"), -1);
  EXPECT_EQ(Find("/os-patching/assessmentx"), -1);
  EXPECT_EQ(Find("/os-patching"), -1);
  EXPECT_EQ(Find("/OS-PATCHING/ASSESSMENT"), -1);
  EXPECT_EQ(Find("x/os-patching/assessment"), -1);
}

TEST_F(RouterTest, FirstOfEqualTemplatesWins) {
  ASSERT_FALSE(router_.Add("/same").error);
  ASSERT_FALSE(router_.Add("/same").error);
  ASSERT_FALSE(router_.Add("/{any}").error);
  EXPECT_EQ(Find("/same"), 0);
  // "/other" passes over both literal entries and lands on the variable at index 2.
  EXPECT_EQ(Find("/other"), 2);
}

TEST_F(RouterTest, LiteralTextIsNotAPattern) {
  ASSERT_FALSE(router_.Add("/a.b+c").error);
  EXPECT_EQ(Find("/a.b+c"), 0);
  EXPECT_EQ(Find("/aXbbc"), -1);
}

TEST_F(RouterTest, VariablesYieldPathParameters) {
  ASSERT_FALSE(router_.Add("/patch/{id}/file/{name}.cab").error);
  ASSERT_FALSE(router_.Add("/kb/{number:[0-9]+}").error);
  ASSERT_FALSE(router_.Add("/rest/{tail:.*}").error);
  // The segment variable first tries "x.y.cab", the ".cab" literal then fails, and it backs off
  // one byte at a time to "x.y".
  ASSERT_EQ(Find("/patch/42/file/x.y.cab"), 0);
  EXPECT_EQ(params_, (std::map<std::string, std::string>{{"id", "42"}, {"name", "x.y"}}));
  EXPECT_EQ(Find("/patch//file/x.cab"), -1);  // a segment is never empty
  // "a/b" would need two segments, and a segment variable stops at "/".
  EXPECT_EQ(Find("/patch/a/b/file/x.cab"), -1);
  ASSERT_EQ(Find("/kb/5034441"), 1);
  EXPECT_EQ(params_.at("number"), "5034441");
  EXPECT_EQ(Find("/kb/50a"), -1);
  // ".*" crosses slashes, and as the last piece it must take the whole remainder.
  ASSERT_EQ(Find("/rest/a/b/c"), 2);
  EXPECT_EQ(params_.at("tail"), "a/b/c");
  // A pattern variable may be empty, unlike a segment variable.
  ASSERT_EQ(Find("/rest/"), 2);
  EXPECT_EQ(params_.at("tail"), "");
}

TEST_F(RouterTest, PatternsMayHoldBraces) {
  // The inner "{4}" is nested, so the group runs to the second closing brace.
  ASSERT_FALSE(router_.Add("/y/{year:[0-9]{4}}").error);
  EXPECT_EQ(Find("/y/2024"), 0);
  EXPECT_EQ(Find("/y/24"), -1);
}

TEST_F(RouterTest, RefusedTemplatesKeepTheirPlaceButNeverMatch) {
  // In order: no leading slash, an unclosed brace, a stray closing brace, an empty name, an empty
  // name with a pattern, a repeated name, a capturing group, and a pattern std::regex rejects.
  const char* refused[] = {"os-patching/assessment", "/a/{", "/a/}", "/{}", "/{:x}", "/{a}/{a}",
                           "/{a:(x)}", "/{a:[}"};
  for (const char* tpl : refused) {
    const Router::Added added = router_.Add(tpl);
    EXPECT_TRUE(added.error) << tpl;
  }
  // The eight refused entries take indices 0 to 7, so this entry gets 8.
  EXPECT_EQ(router_.Add("/ok").index, std::size(refused));
  EXPECT_EQ(Find("os-patching/assessment"), -1);
  // A refused template's text is not matched as a literal either.
  EXPECT_EQ(Find("/a/{"), -1);
  EXPECT_EQ(Find("/ok"), static_cast<int>(std::size(refused)));
}

TEST_F(RouterTest, EmptyTemplateMatchesOnlyTheEmptyPath) {
  EXPECT_FALSE(router_.Add("").error);
  EXPECT_EQ(Find(""), 0);
  EXPECT_EQ(Find("/"), -1);
}

TEST_F(RouterTest, LongPathsDoNotExhaustTheMatcher) {
  // On a 2^20-byte segment, {a} takes all but the last byte and {b} takes the last, since {b} must
  // reach the end with at least one byte. The second path's value exceeds kMaxPatternInput, so the
  // pattern is never run and nothing matches.
  ASSERT_FALSE(router_.Add("/{a}{b}").error);
  ASSERT_FALSE(router_.Add("/x/{p:[a-z]+}").error);
  const std::string segment(1 << 20, 'a');
  EXPECT_EQ(Find("/" + segment), 0);
  EXPECT_EQ(params_.at("b"), "a");
  EXPECT_EQ(Find("/x/" + segment), -1);
}

}  // namespace
}  // namespace protocol::http
