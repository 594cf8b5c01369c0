/*
 * Checks that ParseOleErr leaves non-COM errors as they are and that, for COM failures found at
 * any depth of wrapping, it appends the exception text, HRESULT and scode in the expected format.
 */
#include "src/microsoft/olewrapper/parse_ole_err.h"

#include <gtest/gtest.h>

#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"

namespace olewrapper {
namespace {


// Every failure built here has HRESULT 0x80020009 (kDispEException) and source WUA.
base::Error InvokeFailure(const char* description, uint32_t scode) {
  return OleError::FromInvoke(0x80020009, "Exception occurred.",
                              ExcepInfoError(description, "WUA", 0, scode));
}

TEST(ParseOleErrTest, NonComErrorsComeBackUnchanged) {
  const base::Error plain = base::NewError("failed to convert count property to integer");
  EXPECT_TRUE(ParseOleErr(plain).Is(plain));
  EXPECT_EQ(ParseOleErr(plain).Info(), plain.Info());
  const base::Error wrapped = base::Errorf("reading: %w", plain);
  EXPECT_EQ(ParseOleErr(wrapped).Info(), wrapped.Info());
  EXPECT_FALSE(ParseOleErr(base::Error()));
}

TEST(ParseOleErrTest, InvokeFailureGetsExceptionTextHResultAndScode) {
  const base::Error failure = InvokeFailure("  No update found ", 0x80240024);
  const base::Error parsed = ParseOleErr(failure);
  // The first part keeps the untrimmed description from FromInvoke. After the colon comes the
  // trimmed ExcepInfoError text, then both codes without leading zeros or a prefix.
  EXPECT_EQ(parsed.Text(),
            "Exception occurred. (  No update found ): No update found HResult: 80020009, 80240024");
  // The given error and the exception information both stay causes.
  EXPECT_TRUE(parsed.Is(failure));
  ASSERT_NE(parsed.Find<ExcepInfoError>(), nullptr);
  // The two causes are the given failure and the exception information, in that order.
  ASSERT_EQ(parsed.Causes().size(), 2u);
  EXPECT_NE(dynamic_cast<const ExcepInfoError*>(parsed.Causes()[1].Info()), nullptr);
}

TEST(ParseOleErrTest, FailureWithoutExceptionInfoGetsOnlyTheHResult) {
  const struct {
    uint32_t hresult;
    const char* want;
  } cases[] = {
      {0x80040154, "Class not registered HResult: 80040154"},
      {1, "Class not registered HResult: 1"},  // S_FALSE from a second initialisation
      {0x8002000B, "Class not registered HResult: 8002000B"},
  };
  // %X does not pad, so an HRESULT of 1 prints as a single digit.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOleErr(OleError::New(c.hresult, "Class not registered")).Text(), c.want);
  }
}

TEST(ParseOleErrTest, FindsTheComFailureUnderCallerWrapping) {
  // An empty description leaves no parentheses, and the exception text falls back to source and
  // scode.
  const base::Error wrapped = base::Errorf("Search: %w", InvokeFailure("", 0x8024402C));
  EXPECT_EQ(ParseOleErr(wrapped).Text(),
            "Search: Exception occurred.: WUA: 0x8024402C HResult: 80020009, 8024402C");
  const base::Error plain_wrapped = base::Errorf("create: %w", OleError::New(0x800401F3, "Invalid class string"));
  EXPECT_EQ(ParseOleErr(plain_wrapped).Text(), "create: Invalid class string HResult: 800401F3");
}

}  // namespace
}  // namespace olewrapper
