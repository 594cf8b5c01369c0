/*
 * Checks that the flag leaves the text unchanged, and that IsNotExists finds the flag only through
 * %w wrapping.
 */
#include "src/errors/error.h"

#include <gtest/gtest.h>

#include "common/base/format.h"

namespace errors {
namespace {

TEST(PluginErrorTest, PrintsItsMessageWhateverTheFlag) {
  EXPECT_EQ(Error::New("x").Text(), "x");
  EXPECT_EQ(Error::New("x", true).Text(), "x");
}

TEST(PluginErrorTest, MissingKeyIsFoundAmongTheCauses) {
  const base::Error missing = Error::New("key not found", true);
  EXPECT_TRUE(IsNotExists(missing));
  EXPECT_TRUE(IsNotExists(base::Errorf("reading reboot keys: %w", missing)));
  EXPECT_FALSE(IsNotExists(base::Errorf("other: %w", Error::New("failed"))));
  // %s copies just the text, so the flagged record is not among this error's causes.
  EXPECT_FALSE(IsNotExists(base::Errorf("copy of the text: %s", missing)));
  EXPECT_FALSE(IsNotExists(base::Error()));
}

}  // namespace
}  // namespace errors
