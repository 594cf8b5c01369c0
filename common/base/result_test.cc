/*
 * Tests Result and the status macros through small helpers: Parse gives an int or a not-a-number
 * error, and the others chain it with ASSIGN_OR_RETURN and RETURN_IF_ERROR into Results and plain
 * Errors. The tests check that a Result holds a value or an error, that an empty Error still makes
 * a failure, that move-only values pass through, that value() of an error ends the process, and
 * that a wrapped error keeps its cause.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/base/error.h"
#include "common/base/format.h"
#include "common/base/status_macros.h"

namespace base {
namespace {

Result<int> Parse(const std::string& text) {
  // Only non-empty runs of decimal digits reach stoi; a sign or a space is refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return NewError("not a number: \"" + text + "\"");
  }
  return std::stoi(text);
}

Result<std::unique_ptr<int>> Boxed(const std::string& text) {
  // On failure the macro returns Parse's error, turned into this function's Result type.
  ASSIGN_OR_RETURN(const int n, Parse(text));
  return std::make_unique<int>(n);
}

Result<int> Sum(const std::string& a, const std::string& b) {
  ASSIGN_OR_RETURN(const int x, Parse(a));
  // The third argument replaces the returned error; _ names Parse's error, which %w wraps.
  ASSIGN_OR_RETURN(const int y, Parse(b), Errorf("second operand. Error: %w", _));
  return x + y;
}

Error Check(const std::string& text, int* out) {
  // The target may be an existing lvalue: for "123" *out is set to 123 before the size check
  // fails.
  ASSIGN_OR_RETURN(*out, Parse(text));  // an lvalue, in a function returning Error
  // An empty Error means success, so this passes through for values up to 99.
  RETURN_IF_ERROR(*out > 99 ? NewError("too big") : Error());
  return {};
}

Result<std::string> Described(const std::string& text) {
  RETURN_IF_ERROR(Parse(text));  // a Result's error, into another Result
  return "number " + text;
}

TEST(ResultTest, HoldsAValueOrAnErrorNeverBoth) {
  const Result<int> ok = Parse("42");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 42);
  EXPECT_EQ(*ok, 42);
  EXPECT_FALSE(ok.error());
  EXPECT_EQ(ok.value_or(-1), 42);

  const Result<int> failed = Parse("4x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "not a number: \"4x\"");
  EXPECT_EQ(failed.value_or(-1), -1);

  const Result<std::string> text = std::string("abc");
  EXPECT_EQ(text->size(), 3u);
}

TEST(ResultTest, AnEmptyErrorMakesAnErrorResultNotASuccess) {
  // A Result made from an empty Error cannot count as success, so it holds an error with a text of
  // its own.
  const Result<int> r = Error();
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "internal error: a result was made from an empty error");
}

TEST(ResultTest, MoveOnlyValuesMoveInAndOut) {
  Result<std::unique_ptr<int>> boxed = Boxed("7");
  ASSERT_TRUE(boxed.ok());
  // Moving the Result lets value() hand out the unique_ptr instead of copying it.
  std::unique_ptr<int> taken = std::move(boxed).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
  EXPECT_EQ(Boxed("x").error().Text(), "not a number: \"x\"");
}

TEST(ResultTest, ValueOfAnErrorEndsTheProcess) {
  // The death message names value() (parentheses escaped for the regex) and carries the held
  // error's text.
  EXPECT_DEATH((void)Parse("no").value(), "value\\(\\) of a result that holds an error: not a number: \"no\"");
  EXPECT_DEATH((void)*Boxed("no"), "value\\(\\) of a result that holds an error");
}

TEST(StatusMacrosTest, ReturnTheErrorAsItIsOrWrapped) {
  const struct {
    const char* a;
    const char* b;
    const char* want;  // the error's text, or "" for the sum 12
  } cases[] = {
      {"5", "7", ""},
      {"x", "7", "not a number: \"x\""},
      {"5", "y", "second operand. Error: not a number: \"y\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "+" + c.b);
    const Result<int> sum = Sum(c.a, c.b);
    // An empty want marks the one success case, 5+7.
    if (*c.want == '\0') {
      ASSERT_TRUE(sum.ok()) << sum.error().Text();
      EXPECT_EQ(*sum, 12);
    } else {
      ASSERT_FALSE(sum.ok());
      EXPECT_EQ(sum.error().Text(), c.want);
    }
  }
  // The wrapped error keeps the one it wraps.
  const std::vector<Error> causes = Sum("1", "y").error().Causes();
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].Text(), "not a number: \"y\"");
}

TEST(StatusMacrosTest, WorkInFunctionsReturningAnError) {
  int out = 0;
  // An empty Error converts to false, so success reads as no error.
  EXPECT_FALSE(Check("12", &out));
  EXPECT_EQ(out, 12);
  EXPECT_EQ(Check("123", &out).Text(), "too big");
  EXPECT_EQ(Check("z", &out).Text(), "not a number: \"z\"");

  EXPECT_EQ(*Described("3"), "number 3");
  EXPECT_EQ(Described("q").error().Text(), "not a number: \"q\"");
}

}  // namespace
}  // namespace base
