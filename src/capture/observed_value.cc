/*
 * Turns olewrapper results and arguments into plain Observed records that keep the VARIANT type
 * each value came as, and turns those records into the simulator's typed scenario values. A
 * present object is kept only as a flag, so the record never holds a COM object. Unsigned 64-bit
 * values are stored by their bits and turned back to unsigned when written. TypeName gives
 * readable names for any type code, including codes the simulator cannot give.
 */
#include "src/capture/observed_value.h"

#include <bit>
#include <type_traits>

#include "common/base/format.h"

namespace capture {
namespace {

struct TypeEntry {
  uint16_t vt;
  const char* name;
};

// The types the simulator can give, by the names its scenarios use.
constexpr TypeEntry kScenarioTypes[] = {
    {kVtEmpty, "EMPTY"}, {kVtNull, "NULL"}, {kVtI1, "I1"},     {kVtI2, "I2"},     {kVtI4, "I4"},
    {kVtI8, "I8"},       {kVtUi1, "UI1"},   {kVtUi2, "UI2"},   {kVtUi4, "UI4"},   {kVtUi8, "UI8"},
    {kVtR4, "R4"},       {kVtR8, "R8"},     {kVtBool, "BOOL"}, {kVtBstr, "BSTR"}, {kVtDate, "DATE"},
    {kVtDispatch, "DISPATCH"},
};

// The VARIANT type a value of kind T came as.
template <class T>
uint16_t VarTypeOf([[maybe_unused]] const T& value) {
  // Each alternative maps to its code at compile time. UnsupportedKind carries its own code, so a
  // CY value stays 6.
  if constexpr (std::is_same_v<T, olewrapper::Empty>) return kVtEmpty;
  else if constexpr (std::is_same_v<T, olewrapper::Null>) return kVtNull;
  else if constexpr (std::is_same_v<T, int32_t>) return kVtI4;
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
  else if constexpr (std::is_same_v<T, olewrapper::Object>) return kVtDispatch;
  else if constexpr (std::is_same_v<T, olewrapper::RawUnknown>) return kVtUnknown;
  else return value.vt;  // UnsupportedKind
}

// A linear search; a code without a scenario name, such as 6 or 13, gives nullptr.
const char* ScenarioTypeName(uint16_t vt) {
  for (const TypeEntry& t : kScenarioTypes) {
    if (t.vt == vt) return t.name;
  }
  return nullptr;
}

}  // namespace

Observed Observed::Text(std::string s) {
  Observed o;
  o.vt = kVtBstr;
  o.text = std::move(s);
  return o;
}

Observed Observed::Int32(int32_t n) {
  Observed o;
  o.vt = kVtI4;
  o.integer = n;
  return o;
}

Observed Observe(const olewrapper::Value& value) {
  Observed o;
  std::visit(
      [&o](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        o.vt = VarTypeOf(v);
        if constexpr (std::is_same_v<T, std::string>) {
          o.text = v;
        } else if constexpr (std::is_same_v<T, bool>) {
          o.integer = v ? 1 : 0;
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          // Kept as its bits, so the largest UI8 is stored as -1; ScenarioValue casts it back.
          o.integer = std::bit_cast<int64_t>(v);
        } else if constexpr (std::is_integral_v<T>) {
          // The smaller unsigned types are widened, not bit-cast, so UI4 0xFFFFFFFF stays
          // 4294967295.
          o.integer = static_cast<int64_t>(v);
        } else if constexpr (std::is_floating_point_v<T>) {
          o.real = static_cast<double>(v);
        } else if constexpr (std::is_same_v<T, olewrapper::AutomationDate>) {
          // The date is kept as its count of days.
          o.real = v.days;
        } else if constexpr (std::is_same_v<T, olewrapper::Object>) {
          // Only whether there is an object, 1 or 0.
          o.integer = v ? 1 : 0;
        } else if constexpr (std::is_same_v<T, olewrapper::RawUnknown>) {
          o.integer = v.ptr != nullptr ? 1 : 0;
        }
      },
      static_cast<const olewrapper::ValueAlternatives&>(value));
  return o;
}

Observed Observe(const olewrapper::Argument& argument) {
  Observed o;
  std::visit(
      [&o](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          o.vt = kVtBstr;
          o.text = v;
        } else if constexpr (std::is_same_v<T, int32_t>) {
          o.vt = kVtI4;
          o.integer = v;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          o.vt = kVtI8;
          o.integer = v;
        } else if constexpr (std::is_same_v<T, bool>) {
          o.vt = kVtBool;
          o.integer = v ? 1 : 0;
        } else {
          o.vt = kVtDispatch;
          o.integer = v.ptr != nullptr ? 1 : 0;
        }
      },
      argument.value());
  return o;
}

std::optional<json::Value> ScenarioValue(const Observed& value) {
  const char* name = ScenarioTypeName(value.vt);
  // A present object cannot be written as a value; an absent one becomes {"type": "DISPATCH",
  // "value": null}.
  if (name == nullptr || value.IsObject()) return std::nullopt;
  json::Value v = {{"type", name}};
  switch (value.vt) {
    case kVtEmpty:
    case kVtNull: break;
    // Written as a JSON boolean, not a number.
    case kVtBool: v["value"] = value.integer != 0; break;
    case kVtBstr: v["value"] = value.text; break;
    case kVtR4:
    case kVtR8:
    case kVtDate: v["value"] = value.real; break;
    case kVtDispatch: v["value"] = nullptr; break;
    // Turns the stored bits back, so the largest UI8 is written as 18446744073709551615 rather
    // than -1.
    case kVtUi8: v["value"] = std::bit_cast<uint64_t>(value.integer); break;
    default: v["value"] = value.integer; break;
  }
  return v;
}

std::string TypeName(uint16_t vt) {
  if (const char* name = ScenarioTypeName(vt)) return name;
  if (vt == kVtUnknown) return "UNKNOWN";
  // For example, 6 gives "VT 6".
  return base::Sprintf("VT %d", vt);
}

}  // namespace capture
