/*
 * Maps each alternative of an olewrapper Variant's typed value to its VARTYPE constant, using
 * compile-time type tests inside std::visit.
 */
#include <type_traits>

#include "src/capture/observed_value.h"

namespace capture {

// Without COM the typed value is all there is: absent reads as VT_EMPTY.
uint16_t VariantType(const olewrapper::Variant& variant) {
  // Every branch returns uint16_t. UnsupportedKind passes its stored vt through, and any
  // alternative not listed falls to kVtEmpty.
  return std::visit(
      [](const auto& v) -> uint16_t {
        using T = std::decay_t<decltype(v)>;
        // std::is_same compares exact types, so bool and each integer width reach their own
        // branch, never a convertible one.
        if constexpr (std::is_same_v<T, int32_t>) return kVtI4;
        else if constexpr (std::is_same_v<T, bool>) return kVtBool;
        else if constexpr (std::is_same_v<T, std::string>) return kVtBstr;
        else if constexpr (std::is_same_v<T, int8_t>) return kVtI1;
        else if constexpr (std::is_same_v<T, uint8_t>) return kVtUi1;
        else if constexpr (std::is_same_v<T, int16_t>) return kVtI2;
        else if constexpr (std::is_same_v<T, uint16_t>) return kVtUi2;
        else if constexpr (std::is_same_v<T, uint32_t>) return kVtUi4;
        else if constexpr (std::is_same_v<T, int64_t>) return kVtI8;
        else if constexpr (std::is_same_v<T, uint64_t>) return kVtUi8;
        else if constexpr (std::is_same_v<T, float>) return kVtR4;
        else if constexpr (std::is_same_v<T, double>) return kVtR8;
        else if constexpr (std::is_same_v<T, olewrapper::AutomationDate>) return kVtDate;
        else if constexpr (std::is_same_v<T, olewrapper::RawDispatch>) return kVtDispatch;
        else if constexpr (std::is_same_v<T, olewrapper::RawUnknown>) return kVtUnknown;
        else if constexpr (std::is_same_v<T, olewrapper::UnsupportedKind>) return v.vt;
        else return kVtEmpty;
      },
      variant.Value());
}

}  // namespace capture
