/*
 * Formats a TypedValue for the %v and %+v verbs by visiting its alternative and filling a
 * base::FmtValue with a type name, a plain text and a fields text. TypeName maps each alternative
 * to a fixed name through a compile-time chain. Every alternative except std::monostate is listed,
 * and std::monostate falls through to "<nil>". The visitor's branches choose the two texts, and
 * most of them use the same text for both.
 */
#include "src/microsoft/olewrapper/typed_value.h"

#include <type_traits>

namespace olewrapper {
namespace {

template <class T>
const char* TypeName() {
  if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, int8_t>) return "int8";
  else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
  else if constexpr (std::is_same_v<T, int16_t>) return "int16";
  else if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
  else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, float>) return "float32";
  else if constexpr (std::is_same_v<T, double>) return "float64";
  else if constexpr (std::is_same_v<T, AutomationDate>) return "date";
  else if constexpr (std::is_same_v<T, RawDispatch>) return "*IDispatch";
  else if constexpr (std::is_same_v<T, RawUnknown>) return "*IUnknown";
  else if constexpr (std::is_same_v<T, UnsupportedKind>) return "unsupported";
  else return "<nil>";
}

}  // namespace

base::FmtValue FormatTypedValue(const TypedValue& value) {
  return std::visit(
      [](const auto& v) -> base::FmtValue {
        using T = std::decay_t<decltype(v)>;
        std::string plain, fields;
        if constexpr (std::is_same_v<T, std::monostate>) {
          plain = fields = "<nil>";
        } else if constexpr (std::is_same_v<T, std::string>) {
          plain = fields = v;
        } else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>) {
          // int8_t and uint8_t are usually signed and unsigned char, so they are widened to int to
          // print as numbers: int8_t{-2} gives "-2".
          plain = fields = base::Sprintf("%d", static_cast<int>(v));
        } else if constexpr (std::is_same_v<T, AutomationDate>) {
          plain = base::Sprintf("%v", v.days);
          fields = base::Sprintf("{Days:%v}", v.days);
        } else if constexpr (std::is_same_v<T, RawDispatch> || std::is_same_v<T, RawUnknown>) {
          // Both handle kinds print their address in hex, and the fields form wraps that address
          // as &{ptr:...}.
          plain = base::Sprintf("%#x", reinterpret_cast<uintptr_t>(v.ptr));
          fields = "&{ptr:" + plain + "}";
        } else if constexpr (std::is_same_v<T, UnsupportedKind>) {
          // An unsupported kind shows only its VT number: UnsupportedKind{6} gives "{6}" plain and
          // "{VT:6}" with field names.
          plain = base::Sprintf("{%d}", v.vt);
          fields = base::Sprintf("{VT:%d}", v.vt);
        } else {
          // The remaining numbers and flags go to %v unchanged, so true prints "true" and
          // AutomationDate's double goes through the branch above.
          plain = fields = base::Sprintf("%v", v);
        }
        // The type name comes from the alternative's static type, so int16_t{5} reports "int16"
        // even though it prints like an int32.
        return base::FmtValue{TypeName<T>(), plain, fields};
      },
      value);
}

}  // namespace olewrapper
