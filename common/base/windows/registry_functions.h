#pragma once
// The registry functions of advapi32.dll, loaded on first use. Under Wine
// advapi32 brings sechost and ucrtbase along, a cost that every run would pay
// at start-up while only some routes read or write the registry. When the DLL
// or a function cannot be found, each returns the load failure's system error
// code (RegCloseKey included).

#include <windows.h>

namespace base::reg {

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR sub_key, REGSAM access, DWORD reserved);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_size, LPDWORD reserved, LPDWORD sub_keys,
                         LPDWORD longest_sub_key, LPDWORD longest_class, LPDWORD values, LPDWORD longest_value_name,
                         LPDWORD longest_value, LPDWORD security_descriptor, PFILETIME last_write);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD data_size);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_size);

}  // namespace base::reg
