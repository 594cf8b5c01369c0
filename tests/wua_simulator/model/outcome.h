#pragma once
// What one simulated member call gives back: a value, or an HRESULT with the
// exception information of DISP_E_EXCEPTION.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/wua_simulator/model/value.h"

namespace wua_sim {

inline constexpr uint32_t kSOk = 0;
inline constexpr uint32_t kEInvalidArg = 0x80070057;
inline constexpr uint32_t kEAccessDenied = 0x80070005;
inline constexpr uint32_t kDispEMemberNotFound = 0x80020003;
inline constexpr uint32_t kDispEUnknownName = 0x80020006;
inline constexpr uint32_t kDispEException = 0x80020009;
inline constexpr uint32_t kDispETypeMismatch = 0x80020005;
inline constexpr uint32_t kDispEBadParamCount = 0x8002000E;
inline constexpr uint32_t kWuENoUpdate = 0x80240024;
inline constexpr uint32_t kWuEInvalidCriteria = 0x80240032;
inline constexpr uint32_t kWuEUnexpected = 0x80240FFF;
inline constexpr uint32_t kWuEDsUnknownService = 0x80248014;

// Source of the exceptions the agent's own logic raises.
inline constexpr char kSimulatorSource[] = "Windows Update Agent simulator";

struct ExcepInfo {
  std::string description;
  std::string source;
  uint16_t wcode = 0;
  uint32_t scode = 0;
  // Leave description and source to pfnDeferredFillIn, as some servers do.
  bool deferred = false;
};

struct Outcome {
  uint32_t hresult = kSOk;
  Value value;
  std::optional<ExcepInfo> excepinfo;  // with hresult DISP_E_EXCEPTION
  // For DISP_E_TYPEMISMATCH and friends: the index of the bad argument in
  // the order the caller gave them.
  std::optional<unsigned> bad_argument;

  bool ok() const { return hresult == kSOk; }
  static Outcome Ok(Value v = {}) { return Outcome{kSOk, std::move(v), std::nullopt, std::nullopt}; }
  static Outcome Fail(uint32_t hr) { return Outcome{hr, {}, std::nullopt, std::nullopt}; }
  // A failure of the agent's logic, reported the way type-library based
  // dispatch reports a failed method: DISP_E_EXCEPTION with the code as scode.
  static Outcome Exception(uint32_t scode, std::string description) {
    return Outcome{kDispEException, {}, ExcepInfo{std::move(description), kSimulatorSource, 0, scode, false},
                   std::nullopt};
  }
};

using Args = std::vector<Value>;

}  // namespace wua_sim
