#pragma once
// Fault injection for one member: fail with an HRESULT, fail with
// DISP_E_EXCEPTION and given exception information, return a value of the
// wrong type, and/or block for some seconds or for ever first.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "tests/wua_simulator/model/outcome.h"

namespace wua_sim {

enum class InvokeKind { kMethod, kGet, kPut };
const char* InvokeKindName(InvokeKind kind);

struct Fault {
  std::string object;  // class name; empty on faults attached to one object
  std::string member;  // matched without regard to case
  std::optional<InvokeKind> kind;
  int skip = 0;    // calls that pass before the fault applies
  int times = -1;  // calls it applies to after that; -1 for all
  std::optional<uint32_t> hresult;
  std::optional<ExcepInfo> excepinfo;
  std::optional<Value> value;
  double block_seconds = 0;
  bool block_forever = false;

  int seen = 0;  // matching calls so far

  bool Matches(const std::string& class_name, const std::string& member_name, InvokeKind k) const;
  // Counts the call; true when the fault applies to it.
  bool Take();
  // The outcome that replaces the member's, when the fault has one.
  std::optional<Outcome> Replacement() const;
  // Sleeps as configured.
  void Block() const;

  static base::Result<Fault> FromJson(const nlohmann::json& j);
};

// "0x80240024", "80240024" with a 0x prefix optional, or a JSON number.
std::optional<uint32_t> ParseCode(const nlohmann::json& j);
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace wua_sim
