/*
 * Tests of Error: an empty Error is false, prints "<nil>" and finds nothing, while Find, FindError
 * and Is reach a cause nested two levels down through WrapError.
 */
#include "common/base/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

class CodedError final : public ErrorInfo {
 public:
  explicit CodedError(int value) : code(value) {}
  std::string Text() const override { return "code " + std::to_string(code); }
  int code;
};

TEST(ErrorTest, AbsentErrorIsFalseAndPrintsNil) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "<nil>");
  EXPECT_EQ(none.Find<CodedError>(), nullptr);
}

TEST(ErrorTest, FindSearchesTheCausesDepthFirst) {
  const Error coded(std::make_shared<CodedError>(7));
  // The coded cause sits in the second branch, after a plain sibling, so the search must pass over
  // the first cause before it reaches the code 7.
  const Error outer = WrapError("outer", {NewError("plain"), WrapError("mid", {coded})});
  const CodedError* found = outer.Find<CodedError>();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->code, 7);
  EXPECT_TRUE(outer.Is(coded));
  // Is looks only downward, so the inner error does not contain the outer one.
  EXPECT_FALSE(coded.Is(outer));
  // The same search as a handle, to wrap the cause found.
  EXPECT_TRUE(outer.FindError<CodedError>().Is(coded));
  EXPECT_FALSE(NewError("plain").FindError<CodedError>());
}

}  // namespace
}  // namespace base
