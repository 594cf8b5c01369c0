/*
 * Replaces a file's contents in one step. The data is written to a fresh temporary name created
 * with CREATE_NEW, flushed, and then moved over the target with MoveFileExW. On any failure the
 * temporary is deleted and an error naming the step and path is returned.
 */
#include <windows.h>

#include <algorithm>

#include "common/base/atomic_file.h"
#include "common/base/system_error.h"
#include "common/base/windows/open_flags.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

// How many temporary names are tried while each one already exists.
constexpr unsigned kAttempts = 16;

Error Failed(const std::string& step, const std::string& path, DWORD code) {
  return NewSystemError(code, step + " " + path + ": ");
}

Error WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // Writes go in chunks of at most 1 MiB so the length fits a DWORD. A write of zero bytes is
    // treated as an error, so the loop cannot spin.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
      return NewSystemError(GetLastError());
    }
    data.remove_prefix(written);
  }
  return {};
}

}  // namespace

Error WriteFileAtomically(const std::string& path, std::string_view data) {
  std::string temporary;
  win::ScopedFileHandle file;
  // Only ERROR_FILE_EXISTS moves on to the next attempt number; any other failure returns at once.
  for (unsigned attempt = 0; attempt < kAttempts && !file.IsValid(); ++attempt) {
    temporary = TemporaryNameFor(path, GetCurrentProcessId(), attempt);
    file.Reset(CreateFileW(Widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | win::kNoImpersonation, nullptr));
    if (!file.IsValid() && GetLastError() != ERROR_FILE_EXISTS) return Failed("create", temporary, GetLastError());
  }
  if (!file.IsValid()) return Failed("create", temporary, ERROR_FILE_EXISTS);
  const std::wstring wide_temporary = Widen(temporary);
  Error err = WriteAll(file.Get(), data);
  if (err) err = NewError("write " + temporary + ": " + err.Text());
  if (!err && !FlushFileBuffers(file.Get())) err = Failed("flush", temporary, GetLastError());
  // The handle was opened without sharing, so it is closed before the rename.
  file.Reset();
  if (!err && !MoveFileExW(wide_temporary.c_str(), Widen(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = Failed("replace", path, GetLastError());
  }
  // The temporary is removed on a failed write, flush or rename.
  if (err) DeleteFileW(wide_temporary.c_str());
  return err;
}

}  // namespace base
