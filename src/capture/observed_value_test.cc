/*
 * Checks both Observe overloads against tables of cases. Each result alternative must give its
 * VARIANT type and its payload in the right field, including unsigned extremes, dates, absent
 * objects, raw IUnknown pointers and an unsupported kind. Each argument kind, including null and
 * non-null dispatch pointers, must do the same.
 */
#include "src/capture/observed_value.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace capture {
namespace {

using olewrapper::Value;

// Builds an expected record field by field; fields not given stay zero or empty.
Observed Of(uint16_t vt, int64_t integer, double real = 0, std::string text = "") {
  Observed o;
  o.vt = vt;
  o.integer = integer;
  o.real = real;
  o.text = std::move(text);
  return o;
}

// The largest UI8 is expected as -1, its bits, and a CY value keeps only its type code, 6.
TEST(ObservedValueTest, EachKindOfResultKeepsItsVariantType) {
  // Only its address is used, as a non-null IUnknown pointer.
  int unknown = 0;
  const struct {
    const char* what;
    Value value;
    Observed observed;
  } cases[] = {
      {"empty", olewrapper::Empty{}, Of(kVtEmpty, 0)},
      {"null", olewrapper::Null{}, Of(kVtNull, 0)},
      {"I4", int32_t{-7}, Of(kVtI4, -7)},
      {"BOOL", true, Of(kVtBool, 1)},
      {"BSTR", std::string("text"), Of(kVtBstr, 0, 0, "text")},
      {"I1", int8_t{-5}, Of(kVtI1, -5)},
      {"UI1", uint8_t{200}, Of(kVtUi1, 200)},
      {"I2", int16_t{-300}, Of(kVtI2, -300)},
      {"UI2", uint16_t{60000}, Of(kVtUi2, 60000)},
      {"UI4", uint32_t{0xFFFFFFFF}, Of(kVtUi4, 0xFFFFFFFF)},
      {"I8", int64_t{-1} << 40, Of(kVtI8, int64_t{-1} << 40)},
      {"UI8", std::numeric_limits<uint64_t>::max(), Of(kVtUi8, -1)},
      {"R4", 1.5f, Of(kVtR4, 0, 1.5)},
      {"R8", -2.25, Of(kVtR8, 0, -2.25)},
      {"DATE", olewrapper::AutomationDate{45000.5}, Of(kVtDate, 0, 45000.5)},
      {"no object", olewrapper::Object(), Of(kVtDispatch, 0)},
      {"IUnknown", olewrapper::RawUnknown{&unknown}, Of(kVtUnknown, 1)},
      {"no IUnknown", olewrapper::RawUnknown{}, Of(kVtUnknown, 0)},
      {"CY", olewrapper::UnsupportedKind{6}, Of(6, 0)},
  };
  // Observed compares every field, so a payload left in the wrong field fails the case.
  for (const auto& c : cases) {
    EXPECT_EQ(Observe(c.value), c.observed) << c.what;
  }
}

TEST(ObservedValueTest, EachKindOfArgumentKeepsItsVariantType) {
  // Only its address is used, as a non-null dispatch pointer.
  int dispatch = 0;
  const struct {
    const char* what;
    olewrapper::Argument argument;
    Observed observed;
  } cases[] = {
      {"BSTR", "IsInstalled=0", Of(kVtBstr, 0, 0, "IsInstalled=0")},
      {"I4", 3, Of(kVtI4, 3)},
      {"I8", int64_t{1} << 33, Of(kVtI8, int64_t{1} << 33)},
      {"BOOL", false, Of(kVtBool, 0)},
      {"object", olewrapper::RawDispatch{&dispatch}, Of(kVtDispatch, 1)},
      {"no object", olewrapper::RawDispatch{}, Of(kVtDispatch, 0)},
  };
  // The argument overload has no case for an empty or unsupported value; anything other than a
  // string, a number or a flag is read as an object.
  for (const auto& c : cases) {
    EXPECT_EQ(Observe(c.argument), c.observed) << c.what;
  }
}

}  // namespace
}  // namespace capture
