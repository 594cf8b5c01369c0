/*
 * Forwards each registry call to the advapi32 export of the same name, looked up through
 * LoadSystemFunction when that wrapper first runs. Each lookup lives in a function-local static,
 * which C++ initializes once even when threads race. A failed lookup is therefore never retried,
 * and every later call returns the same stored error as its LSTATUS.
 */
#include "common/base/windows/registry_functions.h"

#include "common/base/windows/system_function.h"

namespace base::reg {
namespace {

// F is the type of the windows.h declaration, taken with decltype, so a wrapper that passes the
// wrong arguments to f.fn does not compile.
template <class F>
win::SystemFunction<F> Advapi32(const char* name) {
  return win::LoadSystemFunction<F>(L"advapi32.dll", name);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result) {
  static const auto f = Advapi32<decltype(&::RegOpenKeyExW)>("RegOpenKeyExW");
  // The stored load error becomes the return value, so callers handle it like any other registry
  // status.
  return f.fn != nullptr ? f.fn(key, sub_key, options, access, result) : static_cast<LSTATUS>(f.error);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  static const auto f = Advapi32<decltype(&::RegCreateKeyExW)>("RegCreateKeyExW");
  return f.fn != nullptr ? f.fn(key, sub_key, reserved, key_class, options, access, security, result, disposition)
                         : static_cast<LSTATUS>(f.error);
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR sub_key, REGSAM access, DWORD reserved) {
  static const auto f = Advapi32<decltype(&::RegDeleteKeyExW)>("RegDeleteKeyExW");
  return f.fn != nullptr ? f.fn(key, sub_key, access, reserved) : static_cast<LSTATUS>(f.error);
}

// RegCloseKey has its own lookup as well, so a key closed after a failed load gets that load error
// back.
LSTATUS RegCloseKey(HKEY key) {
  static const auto f = Advapi32<decltype(&::RegCloseKey)>("RegCloseKey");
  return f.fn != nullptr ? f.fn(key) : static_cast<LSTATUS>(f.error);
}

// Out-parameters pass through as given. WindowsKey::ValueNames asks only for the value count and
// the longest name, and passes null for the rest.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_size, LPDWORD reserved, LPDWORD sub_keys,
                         LPDWORD longest_sub_key, LPDWORD longest_class, LPDWORD values, LPDWORD longest_value_name,
                         LPDWORD longest_value, LPDWORD security_descriptor, PFILETIME last_write) {
  static const auto f = Advapi32<decltype(&::RegQueryInfoKeyW)>("RegQueryInfoKeyW");
  return f.fn != nullptr ? f.fn(key, key_class, class_size, reserved, sub_keys, longest_sub_key, longest_class,
                                values, longest_value_name, longest_value, security_descriptor, last_write)
                         : static_cast<LSTATUS>(f.error);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD data_size) {
  static const auto f = Advapi32<decltype(&::RegEnumValueW)>("RegEnumValueW");
  return f.fn != nullptr ? f.fn(key, index, name, name_size, reserved, type, data, data_size)
                         : static_cast<LSTATUS>(f.error);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size) {
  static const auto f = Advapi32<decltype(&::RegQueryValueExW)>("RegQueryValueExW");
  return f.fn != nullptr ? f.fn(key, name, reserved, type, data, data_size) : static_cast<LSTATUS>(f.error);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_size) {
  static const auto f = Advapi32<decltype(&::RegSetValueExW)>("RegSetValueExW");
  return f.fn != nullptr ? f.fn(key, name, reserved, type, data, data_size) : static_cast<LSTATUS>(f.error);
}

}  // namespace base::reg
