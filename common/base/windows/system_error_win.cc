/*
 * Whether a Windows error code means a missing file or folder.
 */
#include <windows.h>

#include "common/base/system_error.h"

namespace base {

bool IsNotExistCode(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace base
