#include "src/microsoft/olewrapper/value.h"

#include <bit>
#include <utility>

#include <gtest/gtest.h>

namespace olewrapper {
namespace {

TEST(ValueTest, PrintsInTheDefaultForms) {
  const struct {
    Value value;
    const char* plain;
    const char* type;
  } cases[] = {
      {Empty{}, "<nil>", "<nil>"},
      {Null{}, "<nil>", "<nil>"},
      {int32_t{-7}, "-7", "int32"},
      {int16_t{5}, "5", "int16"},
      {int8_t{-2}, "-2", "int8"},
      {int64_t{1} << 40, "1099511627776", "int64"},
      {true, "true", "bool"},
      {std::string("Critical"), "Critical", "string"},
      {AutomationDate{2.5}, "2.5", "date"},
      {Object(), "0x0", "*IDispatch"},
  };
  for (const auto& c : cases) {
    const base::FmtValue v = FormatValue(c.value);
    EXPECT_EQ(base::Sprintf("%v", v), c.plain);
    EXPECT_EQ(v.type, c.type);
  }
  EXPECT_EQ(base::Sprintf("%+v", FormatValue(UnsupportedKind{6})), "{VT:6}");
}

TEST(ValueTest, KindsStayApart) {
  // What callers test for: only VT_I4 is an int32, only VT_BOOL a flag, and
  // both VT_EMPTY and VT_NULL are absent.
  EXPECT_FALSE(std::holds_alternative<int32_t>(Value(int16_t{5})));
  EXPECT_FALSE(std::holds_alternative<int32_t>(Value(int64_t{5})));
  EXPECT_FALSE(std::holds_alternative<bool>(Value(int32_t{1})));
  EXPECT_TRUE(IsAbsent(Value()));
  EXPECT_TRUE(IsAbsent(Value(Null{})));
  EXPECT_FALSE(IsAbsent(Value(std::string())));
  EXPECT_EQ(TextOf(Value(std::string("KB1"))), "KB1");
  EXPECT_EQ(TextOf(Value(int32_t{1})), "");
  // A value the caller keeps is read, not emptied; one it gives up hands its text over.
  Value held(std::string("KB2"));
  EXPECT_EQ(TextOf(std::as_const(held)), "KB2");
  EXPECT_EQ(std::get<std::string>(held), "KB2");
  EXPECT_EQ(TextOf(std::move(held)), "KB2");
}

TEST(ValueTest, PayloadIsTheVariantsNumberBytes) {
  const struct {
    Value value;
    int64_t payload;
  } cases[] = {
      {int32_t{-1}, 0xFFFFFFFF},  // the upper four bytes stay zero
      {int16_t{-1}, 0xFFFF},
      {int8_t{-1}, 0xFF},
      {int64_t{-5}, -5},
      {true, 0xFFFF},  // VARIANT_TRUE
      {false, 0},
      {AutomationDate{45300.75}, std::bit_cast<int64_t>(45300.75)},
      {2.5, std::bit_cast<int64_t>(2.5)},
      {std::string("12"), 0},  // a text is no number
      {Empty{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PayloadOf(c.value), c.payload) << base::Sprintf("%v", FormatValue(c.value));
}

}  // namespace
}  // namespace olewrapper
