#pragma once
// The result of an automation call, by value, in its natural type. Each
// VARIANT kind keeps its own alternative, so a VT_I2 or VT_I8 value is never
// mistaken for the 32-bit integer of VT_I4, and VT_EMPTY stays apart from
// VT_NULL. An object result is a counted Object: the Value owns a reference
// while it lives.

#include <cstdint>
#include <string>
#include <variant>

#include "common/base/format.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

// VT_EMPTY.
struct Empty {
  bool operator==(const Empty&) const = default;
};

// VT_NULL.
struct Null {
  bool operator==(const Null&) const = default;
};

// VT_DATE: days since 1899-12-30 00:00, the fraction being the time of day.
struct AutomationDate {
  double days = 0;
  bool operator==(const AutomationDate&) const = default;
};

// A kind the wrapper does not convert (VT_CY, VT_ERROR, VT_INT, arrays, by-reference values, ...).
struct UnsupportedKind {
  uint16_t vt = 0;
  bool operator==(const UnsupportedKind&) const = default;
};

using ValueAlternatives = std::variant<Empty,           // VT_EMPTY
                                       Null,            // VT_NULL
                                       int32_t,         // VT_I4
                                       bool,            // VT_BOOL
                                       std::string,     // VT_BSTR
                                       int8_t,          // VT_I1
                                       uint8_t,         // VT_UI1
                                       int16_t,         // VT_I2
                                       uint16_t,        // VT_UI2
                                       uint32_t,        // VT_UI4
                                       int64_t,         // VT_I8
                                       uint64_t,        // VT_UI8
                                       float,           // VT_R4
                                       double,          // VT_R8
                                       AutomationDate,  // VT_DATE
                                       Object,          // VT_DISPATCH (counted; may be null)
                                       RawUnknown,      // VT_UNKNOWN (its address only; never called)
                                       UnsupportedKind>;

// A struct rather than an alias, so that Object can name it before it is complete.
struct Value : ValueAlternatives {
  using ValueAlternatives::ValueAlternatives;
  Value() = default;
};

// VT_EMPTY or VT_NULL: no value at all.
bool IsAbsent(const Value& value);
// The text of a VT_BSTR value; "" for every other kind.
std::string TextOf(const Value& value);
// The same, the text moved out of a value the caller gives up.
std::string TextOf(Value&& value);
// Bytes 8 to 15 of the VARIANT as a signed 64-bit number, the bytes a value
// of its kind does not use being zero: the bits of a VT_DATE or VT_R8
// double, an integer zero-extended from its width, 0xFFFF for VARIANT_TRUE,
// the address of an object. A text has no number of its own and gives 0.
int64_t PayloadOf(const Value& value);
// The value for the %v and %+v verbs: absent prints "<nil>", numbers and
// flags as such, text as it is, an object as its address.
base::FmtValue FormatValue(const Value& value);

}  // namespace olewrapper
