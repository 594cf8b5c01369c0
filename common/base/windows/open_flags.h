#pragma once
// Flags that every open by name adds to its dwFlagsAndAttributes.

#include <windows.h>

namespace base::win {

// Where a name leads to a named pipe (planted, or a path swapped for one),
// its server may learn who the plugin is but never act as that account:
// SYSTEM's token is not lent to whoever answers the open.
inline constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

}  // namespace base::win
