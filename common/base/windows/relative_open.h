#pragma once
// Opening a file or folder by one name inside a folder already held open:
// the name is looked up from that handle, never from a path again, so no
// folder above it can be swapped in between; and the name itself is opened,
// never followed, so a symbolic link, junction or mount point there is the
// object that is opened. The open shares no delete access unless asked, and
// identifies the plugin to a named pipe planted at the name without letting
// it act as the plugin's account.

#include <windows.h>

#include <string>

#include "common/base/windows/scoped_handle.h"

namespace base::win {

// What to open where the name is a link.
enum class AtLink { kOpenItself, kFollow };

// `name` is one component ("a.cab", never "a\b", "a:s", "." or "..").
// SYNCHRONIZE is added to `access`. On failure the handle is invalid and
// `*error` holds the Windows error code.
ScopedFileHandle OpenRelative(HANDLE parent, const std::wstring& name, DWORD access, DWORD share, DWORD* error,
                              AtLink at_link = AtLink::kOpenItself);

// Where the object held as `h` lies, in long names, its volume in the NT
// form ("\Device\HarddiskVolume3\dir\file"); empty when the system cannot
// tell.
std::wstring OpenedPath(HANDLE h);

// Whether `child`, opened by `name` inside the folder whose OpenedPath is
// `parent_path`, is the object at that name and not what a link there
// points to. Windows opens the link itself; Wine follows it even when asked
// not to, and this tells the two apart.
bool IsAtName(HANDLE child, const std::wstring& parent_path, const std::wstring& name);

}  // namespace base::win
