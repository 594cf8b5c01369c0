#pragma once
// The entries of a folder, read through a handle of it.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace base::win {

struct DirEntry {
  std::wstring name;
  uint64_t file_id = 0;  // as the folder lists it; 0 where the file system gives none
  DWORD attributes = 0;
};

// The entries of the folder open as `dir` (with FILE_LIST_DIRECTORY),
// without "." and "..", unsorted. `path` names it in the error text
// ("readdir <path>: ...").
Result<std::vector<DirEntry>> ListEntries(HANDLE dir, const std::string& path);

}  // namespace base::win
