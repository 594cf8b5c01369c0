#pragma once
// Names that no other process can guess, for objects the plugin makes where
// others could otherwise make them first.

#include <string>

namespace base::win {

// 128 bits from the system's random source as 32 lower-case hexadecimal
// digits, or "" (with the thread's last error set) when the source fails.
std::wstring RandomHexName();

}  // namespace base::win
