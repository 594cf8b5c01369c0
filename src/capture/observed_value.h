#pragma once
// One automation value as the capture saw it: the VARIANT type the agent gave
// (an argument's or a result's) and its payload. Kept as plain data so that
// the record outlives the COM objects it came from.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json/record.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/value.h"

namespace capture {

// The VARIANT type codes the capture tells apart, with Windows' values.
enum VarType : uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtDate = 7,
  kVtBstr = 8,
  kVtDispatch = 9,
  kVtBool = 11,
  kVtUnknown = 13,
  kVtI1 = 16,
  kVtUi1 = 17,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
};

struct Observed {
  uint16_t vt = kVtEmpty;
  int64_t integer = 0;  // integers and flags (unsigned ones as their bits); 1 for an object, 0 for none
  double real = 0;      // R4, R8 and DATE
  std::string text;     // BSTR

  bool IsObject() const { return vt == kVtDispatch && integer != 0; }
  bool operator==(const Observed&) const = default;

  static Observed Text(std::string s);
  static Observed Int32(int32_t n);
};

// A result: its type (each kind of value keeps the VARIANT type it came as)
// and its payload.
Observed Observe(const olewrapper::Value& value);
// An argument the plugin passed.
Observed Observe(const olewrapper::Argument& argument);

// The value in the simulator's scenario form, {"type": "I2", "value": 5};
// nothing for a type the simulator cannot give (VT_UNKNOWN, an object, a
// type the capture does not tell apart).
std::optional<json::Value> ScenarioValue(const Observed& value);
// "I4", "BSTR", ... or "VT 6" for a type without a name here.
std::string TypeName(uint16_t vt);

}  // namespace capture
