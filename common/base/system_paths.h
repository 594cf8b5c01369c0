#pragma once
// Where Windows lives, as the system reports it: programs, task files and
// folders of Windows are reached below these and never through a fixed drive
// letter or the search path, which a user may be able to extend.

#include <string>

#include "common/base/error.h"

namespace base {

// The Windows folder ("C:\Windows" on the usual endpoint).
Result<std::string> WindowsDirectory();
// Its system folder ("C:\Windows\System32"), also in a 32-bit process.
Result<std::string> SystemDirectory();

}  // namespace base
