#pragma once
// The value of a Variant in its natural type. VT_EMPTY and VT_NULL are
// std::monostate (absent). Each VARIANT kind keeps its own alternative, so a
// VT_I2 or VT_I8 value is never mistaken for the 32-bit integer of VT_I4.

#include <cstdint>
#include <string>
#include <variant>

#include "common/base/format.h"
#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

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

using TypedValue = std::variant<std::monostate,  // VT_EMPTY, VT_NULL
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
                                RawDispatch,     // VT_DISPATCH (not owned)
                                RawUnknown,      // VT_UNKNOWN (not owned)
                                UnsupportedKind>;

// The value for the %v and %+v verbs: absent prints "<nil>", numbers and
// flags as such, text as it is.
base::FmtValue FormatTypedValue(const TypedValue& value);

}  // namespace olewrapper
