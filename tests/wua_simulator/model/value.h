#pragma once
// A value passed to or returned by a simulated automation member: the
// VARIANT kinds the update agent's clients meet.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace wua_sim {

class Object;

struct Value {
  enum class Kind { kEmpty, kNull, kI1, kI2, kI4, kI8, kUi1, kUi2, kUi4, kUi8, kR4, kR8, kBool, kBstr, kDate, kDispatch };

  Kind kind = Kind::kEmpty;
  int64_t number = 0;  // the integers (UI8 as its bits); 0 or 1 for Bool
  double date = 0;     // automation date: days since 1899-12-30; the number of R4 and R8
  std::string text;
  std::shared_ptr<Object> object;  // null for a VT_DISPATCH without object

  static Value Empty() { return {}; }
  static Value Null();
  static Value I2(int16_t v);
  static Value I4(int32_t v);
  static Value I8(int64_t v);
  // The other integer kinds and R4, R8: `kind` with the number as given.
  static Value Integer(Kind kind, int64_t v);
  static Value Real(Kind kind, double v);
  static Value Bool(bool v);
  static Value Bstr(std::string v);
  static Value Date(double days);
  static Value Dispatch(std::shared_ptr<Object> object);

  // The signed integers I2, I4, I8, for arguments that automation would coerce.
  std::optional<int64_t> AsInteger() const;
  std::optional<std::string> AsText() const;
  std::optional<bool> AsBool() const;

  // {"vt": "I4", "value": 5}; objects as {"vt": "DISPATCH", "class": ..., "object": <id>}.
  nlohmann::json ToJson() const;
  // Reads {"type"|"vt": "I2", "value": 5}; nothing for an unknown kind.
  static std::optional<Value> FromJson(const nlohmann::json& j);
};

const char* KindName(Value::Kind kind);

// Automation dates from RFC 3339 UTC texts ("2024-01-09T18:00:00Z") and back.
std::optional<double> AutomationDateFromRfc3339(const std::string& text);

}  // namespace wua_sim
