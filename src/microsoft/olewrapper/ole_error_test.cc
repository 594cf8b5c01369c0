/*
 * Pins the texts of ExcepInfoError and OleError, how a failed invoke nests its exception
 * information, and that TrimSystemMessage cuts only the end of a message.
 */
#include "src/microsoft/olewrapper/ole_error.h"

#include <gtest/gtest.h>

#include "common/base/format.h"

namespace olewrapper {
namespace {

// A description made only of blanks counts as none, so the third case falls back to source and
// code.
TEST(ExcepInfoErrorTest, TextIsTheDescriptionElseSourceAndCode) {
  const struct {
    const char* description;
    const char* source;
    uint16_t wcode;
    uint32_t scode;
    const char* want;
  } cases[] = {
      {"  No updates found.\r\n", "WUA", 0, 0x80240024, "No updates found."},
      {"", "WUA", 0, 0x80240024, "WUA: 0x80240024"},
      {" \t", "WUA", 0x1F, 0x80240024, "WUA: 0x1F"},  // wCode wins when set
      {"", "", 0, 0x80004005, "0x80004005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExcepInfoError(c.description, c.source, c.wcode, c.scode).Text(), c.want);
  }
}

TEST(OleErrorTest, FailedInvokeCarriesDescriptionAndExceptionInfo) {
  const ExcepInfoError info("Search failed", "WUA", 0, 0x80240024);
  // The text is the system message followed by the description in parentheses, while Find reaches
  // the ExcepInfoError through Causes.
  const base::Error err = OleError::FromInvoke(0x80020009, "Exception occurred.", info);
  EXPECT_EQ(err.Text(), "Exception occurred. (Search failed)");
  const auto* ole = err.Find<OleError>();
  ASSERT_NE(ole, nullptr);
  EXPECT_EQ(ole->HResult(), 0x80020009u);
  const auto* sub = ole->SubError().Find<ExcepInfoError>();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->SCode(), 0x80240024u);
  // The exception information is reachable as a cause of the failure.
  EXPECT_EQ(err.Find<ExcepInfoError>(), sub);
}

TEST(OleErrorTest, WithoutDescriptionTheTextIsTheSystemMessage) {
  // An empty description adds no parentheses, yet a sub-error holding the empty exception
  // information is still attached.
  const base::Error err =
      OleError::FromInvoke(0x8002000E, "Invalid number of parameters.", ExcepInfoError("", "", 0, 0));
  EXPECT_EQ(err.Text(), "Invalid number of parameters.");
  EXPECT_TRUE(err.Find<OleError>()->SubError());
}

TEST(OleErrorTest, PlainFailureHasNoSubFailure) {
  // New carries no sub-error, so Causes is empty and no ExcepInfoError can be found.
  const base::Error err = OleError::New(1, "Call was successful, but ...");
  EXPECT_FALSE(err.Find<OleError>()->SubError());
  EXPECT_TRUE(err.Causes().empty());
  EXPECT_EQ(err.Find<ExcepInfoError>(), nullptr);
}

TEST(OleErrorTest, TrimSystemMessageDropsTrailingBreaksOnly) {
  EXPECT_EQ(TrimSystemMessage("Class not registered\r\n"), "Class not registered");
  // Leading blanks stay, while repeated trailing line breaks and spaces all go.
  EXPECT_EQ(TrimSystemMessage(" Invalid pointer.  \r\n\r\n"), " Invalid pointer.");
  EXPECT_EQ(TrimSystemMessage("\r\n"), "");
}

}  // namespace
}  // namespace olewrapper
