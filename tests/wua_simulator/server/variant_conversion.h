#pragma once
// VARIANTs to simulated values and back.

#include <optional>

#include <windows.h>

#include <oaidl.h>

#include "tests/wua_simulator/model/value.h"

namespace wua_sim_server {

// Nothing for a kind the simulated agent does not take (the caller reports
// DISP_E_TYPEMISMATCH). By-reference values are read through.
std::optional<wua_sim::Value> FromVariant(const VARIANT& v);

// Writes `value` into `out`, which must be empty; objects get a reference of
// their own.
void ToVariant(const wua_sim::Value& value, VARIANT* out);

}  // namespace wua_sim_server
