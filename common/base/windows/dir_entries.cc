/*
 * Lists a folder through its handle. Repeated GetFileInformationByHandleEx calls each fill one
 * buffer with a chain of variable-length FILE_ID_BOTH_DIR_INFO records, and each chain is walked
 * by NextEntryOffset.
 */
#include "common/base/windows/dir_entries.h"

#include "common/base/system_error.h"

namespace base::win {

Result<std::vector<DirEntry>> ListEntries(HANDLE dir, const std::string& path) {
  std::vector<DirEntry> entries;
  // LONGLONG elements give the 8-byte alignment the records need.
  std::vector<LONGLONG> buf(8192);  // 64 KiB, aligned for the records
  const DWORD size = static_cast<DWORD>(buf.size() * sizeof(LONGLONG));
  // The first call restarts the listing from the beginning; later calls continue where it stopped.
  FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(dir, cls, buf.data(), size)) {
    cls = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buf.data());
    while (true) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // FileNameLength is in bytes, and the name is not zero-terminated.
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back({std::move(name), static_cast<uint64_t>(entry->FileId.QuadPart), entry->FileAttributes});
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  // The loop normally ends with ERROR_NO_MORE_FILES.
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) return NewSystemError(code, "readdir " + path + ": ");
  return entries;
}

}  // namespace base::win
