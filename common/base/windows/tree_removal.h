#pragma once
// Removing a folder's contents through handles only: each entry is opened
// by its name inside its folder's held handle (relative_open.h), never by a
// path from the root; a link, junction or mount point met is removed
// itself, never entered; each object is deleted through its own handle,
// and only while it is still the object that its folder listed.
//
// base::RemoveAll (file_system.h) is this walk from a path.

#include <windows.h>

#include <string>

#include "common/base/error.h"

namespace base::win {

// Removes everything inside the folder held as `dir` (opened with
// FILE_LIST_DIRECTORY), leaving the folder itself; `path` names it in error
// texts ("remove <path>\<name>: ..."). Goes on after a failure and returns
// the first.
Error RemoveContents(HANDLE dir, const std::string& path);

}  // namespace base::win
