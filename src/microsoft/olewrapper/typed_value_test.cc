/*
 * Checks that FormatTypedValue prints each kind in its default form with the expected type name,
 * and that a TypedValue built from one integer width never holds the alternative of another width.
 */
#include "src/microsoft/olewrapper/typed_value.h"

#include <gtest/gtest.h>

namespace olewrapper {
namespace {

TEST(TypedValueTest, PrintsInTheDefaultForms) {
  const struct {
    TypedValue value;
    const char* plain;
    const char* type;
  } cases[] = {
      {std::monostate{}, "<nil>", "<nil>"},
      {int32_t{-7}, "-7", "int32"},
      {int16_t{5}, "5", "int16"},
      {int8_t{-2}, "-2", "int8"},
      {int64_t{1} << 40, "1099511627776", "int64"},
      {true, "true", "bool"},
      {std::string("Critical"), "Critical", "string"},
      {AutomationDate{2.5}, "2.5", "date"},
  };
  // Each case checks the plain %v text and the reported type name; the %+v fields form is checked
  // once, for an unsupported kind.
  for (const auto& c : cases) {
    const base::FmtValue v = FormatTypedValue(c.value);
    EXPECT_EQ(base::Sprintf("%v", v), c.plain);
    EXPECT_EQ(v.type, c.type);
  }
  EXPECT_EQ(base::Sprintf("%+v", FormatTypedValue(UnsupportedKind{6})), "{VT:6}");
}

TEST(TypedValueTest, KindsStayApart) {
  // What callers test for: only VT_I4 is an int32, only VT_BOOL a flag.
  EXPECT_FALSE(std::holds_alternative<int32_t>(TypedValue(int16_t{5})));
  EXPECT_FALSE(std::holds_alternative<int32_t>(TypedValue(int64_t{5})));
  EXPECT_FALSE(std::holds_alternative<bool>(TypedValue(int32_t{1})));
}

}  // namespace
}  // namespace olewrapper
