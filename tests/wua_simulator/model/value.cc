/*
 * Builds, inspects and converts the simulator's VARIANT-like Value: the factory functions set the
 * kind and the one field that kind uses, the As accessors read it back only for matching kinds,
 * and ToJson and FromJson map values to and from JSON. Dates are held as automation dates, and RFC
 * 3339 UTC texts are converted to them here.
 */
#include "tests/wua_simulator/model/value.h"

#include <cstdio>

#include "common/base/time.h"
#include "tests/wua_simulator/model/object.h"

namespace wua_sim {

Value Value::Null() {
  Value v;
  v.kind = Kind::kNull;
  return v;
}

Value Value::I2(int16_t n) {
  Value v;
  v.kind = Kind::kI2;
  v.number = n;
  return v;
}

Value Value::I4(int32_t n) {
  Value v;
  v.kind = Kind::kI4;
  v.number = n;
  return v;
}

Value Value::I8(int64_t n) {
  Value v;
  v.kind = Kind::kI8;
  v.number = n;
  return v;
}

Value Value::Integer(Kind k, int64_t n) {
  Value v;
  v.kind = k;
  v.number = n;
  return v;
}

// R4 and R8 share the date field with DATE, leaving number at 0.
Value Value::Real(Kind k, double d) {
  Value v;
  v.kind = k;
  v.date = d;
  return v;
}

// Stored as 0 or 1 in number, which AsBool tests for nonzero.
Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::kBool;
  v.number = b ? 1 : 0;
  return v;
}

Value Value::Bstr(std::string s) {
  Value v;
  v.kind = Kind::kBstr;
  v.text = std::move(s);
  return v;
}

Value Value::Date(double days) {
  Value v;
  v.kind = Kind::kDate;
  v.date = days;
  return v;
}

Value Value::Dispatch(std::shared_ptr<Object> object) {
  Value v;
  v.kind = Kind::kDispatch;
  v.object = std::move(object);
  return v;
}

std::optional<int64_t> Value::AsInteger() const {
  // I1 and the unsigned kinds give nothing, even when their number would fit.
  if (kind == Kind::kI2 || kind == Kind::kI4 || kind == Kind::kI8) return number;
  return std::nullopt;
}

std::optional<std::string> Value::AsText() const {
  if (kind == Kind::kBstr) return text;
  return std::nullopt;
}

std::optional<bool> Value::AsBool() const {
  if (kind == Kind::kBool) return number != 0;
  return std::nullopt;
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::kEmpty: return "EMPTY";
    case Value::Kind::kNull: return "NULL";
    case Value::Kind::kI1: return "I1";
    case Value::Kind::kI2: return "I2";
    case Value::Kind::kI4: return "I4";
    case Value::Kind::kI8: return "I8";
    case Value::Kind::kUi1: return "UI1";
    case Value::Kind::kUi2: return "UI2";
    case Value::Kind::kUi4: return "UI4";
    case Value::Kind::kUi8: return "UI8";
    case Value::Kind::kR4: return "R4";
    case Value::Kind::kR8: return "R8";
    case Value::Kind::kBool: return "BOOL";
    case Value::Kind::kBstr: return "BSTR";
    case Value::Kind::kDate: return "DATE";
    case Value::Kind::kDispatch: return "DISPATCH";
  }
  // Reached only for a kind value outside the enumerators.
  return "?";
}

nlohmann::json Value::ToJson() const {
  nlohmann::json j = {{"vt", KindName(kind)}};
  switch (kind) {
    case Kind::kEmpty:
    case Kind::kNull: break;
    case Kind::kBool: j["value"] = number != 0; break;
    case Kind::kI1:
    case Kind::kI2:
    case Kind::kI4:
    case Kind::kI8:
    case Kind::kUi1:
    case Kind::kUi2:
    case Kind::kUi4: j["value"] = number; break;
    // UI8 keeps its bits in a signed number, so a stored -1 is written as 18446744073709551615.
    case Kind::kUi8: j["value"] = static_cast<uint64_t>(number); break;
    case Kind::kBstr: j["value"] = text; break;
    case Kind::kR4:
    case Kind::kR8:
    case Kind::kDate: j["value"] = date; break;
    case Kind::kDispatch:
      // An object appears as its class name and id; a null one as "object": null.
      if (object) {
        j["class"] = object->class_name();
        j["object"] = object->id();
      } else {
        j["object"] = nullptr;
      }
      break;
  }
  return j;
}

std::optional<Value> Value::FromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  // "type" wins when both keys are given; "vt" lets ToJson's own output be read back.
  const std::string type = j.value("type", j.value("vt", ""));
  // A missing value is JSON null, which fails every kind that needs one.
  const nlohmann::json value = j.value("value", nlohmann::json());
  if (type == "EMPTY") return Empty();
  if (type == "NULL") return Null();
  // get<int16_t> and the cast to int32_t narrow out-of-range numbers instead of rejecting them.
  if (type == "I2" && value.is_number_integer()) return I2(value.get<int16_t>());
  if (type == "I4" && value.is_number_integer()) return I4(static_cast<int32_t>(value.get<int64_t>()));
  if (type == "I8" && value.is_number_integer()) return I8(value.get<int64_t>());
  // The other integer kinds keep the given number as their kind holds it.
  static const std::pair<const char*, Kind> kIntegers[] = {
      {"I1", Kind::kI1}, {"UI1", Kind::kUi1}, {"UI2", Kind::kUi2}, {"UI4", Kind::kUi4}};
  for (const auto& [name, kind] : kIntegers) {
    // These store the full 64-bit number, so "UI1" with 300 keeps 300.
    if (type == name && value.is_number_integer()) return Integer(kind, value.get<int64_t>());
  }
  // Read unsigned and kept as its bits, matching the cast back in ToJson.
  if (type == "UI8" && value.is_number_integer()) return Integer(Kind::kUi8, static_cast<int64_t>(value.get<uint64_t>()));
  // Rounded through float, so 0.1 is stored as about 0.10000000149.
  if (type == "R4" && value.is_number()) return Real(Kind::kR4, static_cast<float>(value.get<double>()));
  if (type == "R8" && value.is_number()) return Real(Kind::kR8, value.get<double>());
  // Only JSON true and false are accepted; 0 or 1 is rejected.
  if (type == "BOOL" && value.is_boolean()) return Bool(value.get<bool>());
  if (type == "BSTR" && value.is_string()) return Bstr(value.get<std::string>());
  if (type == "DATE" && value.is_number()) return Date(value.get<double>());
  if (type == "DATE" && value.is_string()) {
    if (auto days = AutomationDateFromRfc3339(value.get<std::string>())) return Date(*days);
  }
  // JSON cannot name an object, so only a null DISPATCH can be read.
  if (type == "DISPATCH" && value.is_null()) return Dispatch(nullptr);
  return std::nullopt;
}

std::optional<double> AutomationDateFromRfc3339(const std::string& text) {
  int y, mo, d, h, mi, s;
  char z = 0;
  // All seven fields must convert and the last character read must be 'Z':
  // "2024-01-09T18:00:00.5Z" fails at '.', and an offset such as "+02:00" fails at '+'. Characters
  // after the Z are not checked.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
      z != 'Z') {
    return std::nullopt;
  }
  const int64_t unix_seconds = base::Time::FromCivil({y, mo, d, h, mi, s, 0}).UnixSeconds();
  // 25569 is the number of days from the automation epoch 1899-12-30 to the Unix epoch, so
  // 1970-01-02T12:00:00Z gives 25569 + 1.5 = 25570.5.
  return 25569.0 + static_cast<double>(unix_seconds) / 86400.0;
}

}  // namespace wua_sim
