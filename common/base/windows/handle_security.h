#pragma once
// The owner and access list of an open file or folder, read from the handle
// (which needs READ_CONTROL), for the tests of object_security.h.

#include <windows.h>

#include <string>

#include "common/base/error.h"
#include "common/base/object_security.h"

namespace base::win {

// `path` names the object in error texts only.
Result<ObjectSecurity> ReadSecurity(HANDLE h, const std::string& path);

}  // namespace base::win
