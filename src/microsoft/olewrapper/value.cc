/*
 * Implements the helpers over Value, the owning counterpart of TypedValue, in which VT_DISPATCH is
 * a counted Object instead of a raw handle and Empty and Null are kept apart. Each function visits
 * the Value cast to its ValueAlternatives base, so std::visit sees the std::variant itself.
 * PayloadOf rebuilds the eight number bytes of a VARIANT from the alternative it holds.
 * FormatValue builds the %v and %+v texts the way FormatTypedValue does and shows objects by
 * address through AddressOf. TextOf has a copying form and a moving form, so a caller that gives
 * the value up avoids a copy of its text.
 */
#include "src/microsoft/olewrapper/value.h"

#include <bit>
#include <type_traits>
#include <utility>

namespace olewrapper {
namespace {

// The only alternatives not listed are Empty and Null, and both fall through to "<nil>".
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
  else if constexpr (std::is_same_v<T, Object>) return "*IDispatch";
  else if constexpr (std::is_same_v<T, RawUnknown>) return "*IUnknown";
  else if constexpr (std::is_same_v<T, UnsupportedKind>) return "unsupported";
  else return "<nil>";
}

// Both overloads turn a handle's pointer into an integer, so PayloadOf and FormatValue treat
// objects and unknowns alike.
uintptr_t AddressOf(const Object& object) { return reinterpret_cast<uintptr_t>(object.raw().ptr); }
uintptr_t AddressOf(const RawUnknown& unknown) { return reinterpret_cast<uintptr_t>(unknown.ptr); }

}  // namespace

bool IsAbsent(const Value& value) {
  return std::holds_alternative<Empty>(value) || std::holds_alternative<Null>(value);
}

std::string TextOf(const Value& value) {
  const std::string* text = std::get_if<std::string>(&value);
  return text != nullptr ? *text : "";
}

std::string TextOf(Value&& value) {
  std::string* text = std::get_if<std::string>(&value);
  // Moving the string out leaves the caller's value holding a moved-from string, so this form is
  // only for values the caller gives up.
  return text != nullptr ? std::move(*text) : "";
}

int64_t PayloadOf(const Value& value) {
  return std::visit(
      [](const auto& v) -> int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          // VARIANT_TRUE is -1 in a 16-bit field, so only the low two bytes are set: the result is
          // 0xFFFF, not -1.
          return v ? 0xFFFF : 0;
        } else if constexpr (std::is_integral_v<T>) {
          // Casting to the unsigned type of the same width before widening zero-extends the value:
          // int16_t{-1} becomes 0xFFFF and int32_t{-1} becomes 0xFFFFFFFF, while int64_t{-5} keeps
          // all 64 bits and stays -5.
          return static_cast<int64_t>(static_cast<std::make_unsigned_t<T>>(v));
        } else if constexpr (std::is_same_v<T, float>) {
          // A float uses only four bytes, so its bits go through uint32_t and the upper four bytes
          // stay zero.
          return std::bit_cast<uint32_t>(v);
        } else if constexpr (std::is_same_v<T, double>) {
          return std::bit_cast<int64_t>(v);
        } else if constexpr (std::is_same_v<T, AutomationDate>) {
          return std::bit_cast<int64_t>(v.days);
        } else if constexpr (std::is_same_v<T, Object> || std::is_same_v<T, RawUnknown>) {
          return static_cast<int64_t>(AddressOf(v));
        } else {
          // Text, Empty, Null and UnsupportedKind land here and give 0.
          return 0;
        }
      },
      static_cast<const ValueAlternatives&>(value));
}

base::FmtValue FormatValue(const Value& value) {
  return std::visit(
      [](const auto& v) -> base::FmtValue {
        using T = std::decay_t<decltype(v)>;
        std::string plain, fields;
        if constexpr (std::is_same_v<T, Empty> || std::is_same_v<T, Null>) {
          plain = fields = "<nil>";
        } else if constexpr (std::is_same_v<T, std::string>) {
          plain = fields = v;
        } else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>) {
          plain = fields = base::Sprintf("%d", static_cast<int>(v));
        } else if constexpr (std::is_same_v<T, AutomationDate>) {
          plain = base::Sprintf("%v", v.days);
          fields = base::Sprintf("{Days:%v}", v.days);
        } else if constexpr (std::is_same_v<T, Object> || std::is_same_v<T, RawUnknown>) {
          plain = base::Sprintf("%#x", AddressOf(v));
          fields = "&{ptr:" + plain + "}";
        } else if constexpr (std::is_same_v<T, UnsupportedKind>) {
          plain = base::Sprintf("{%d}", v.vt);
          fields = base::Sprintf("{VT:%d}", v.vt);
        } else {
          plain = fields = base::Sprintf("%v", v);
        }
        return base::FmtValue{TypeName<T>(), plain, fields};
      },
      static_cast<const ValueAlternatives&>(value));
}

}  // namespace olewrapper
