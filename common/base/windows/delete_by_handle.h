#pragma once
// Deleting a file or folder through a handle of it, so that what goes is
// the object that was opened and checked, whatever its name leads to by
// now.

#include <windows.h>

namespace base::win {

// Deletes the object held as `h`, which was opened with DELETE (and
// FILE_WRITE_ATTRIBUTES, so that a read-only file goes too). Where Windows
// has POSIX delete semantics (Windows 10 1709 and later, on NTFS) the name
// is gone at once, even while others still hold the object open; elsewhere
// it goes when the last handle closes. Gives the Windows error code, or
// ERROR_SUCCESS.
DWORD DeleteByHandle(HANDLE h);

}  // namespace base::win
