#pragma once
// The path an open handle stands for, after every link, junction and mount
// point on the way: what was actually opened, whatever name was used.

#include <windows.h>

#include <string>

#include "common/base/error.h"

namespace base::win {

// "C:\dir\file" (the `\\?\` form turned into the drive-letter one); an
// error when it cannot be read or the object is not on a local volume.
// `path` is the name it was opened by, for the error text.
Result<std::string> FinalPathOf(HANDLE h, const std::string& path);

}  // namespace base::win
