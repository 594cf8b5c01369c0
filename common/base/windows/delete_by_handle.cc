#include "common/base/windows/delete_by_handle.h"

namespace base::win {
namespace {

// FileDispositionInfoEx and its flags, named by headers for Windows 10 only.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

struct DispositionInfoEx {
  DWORD flags;
};

// Read-only is a file's own refusal to be deleted; the plugin deletes what
// it was asked to delete.
void ClearReadOnly(HANDLE h) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  const DWORD rest = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  FILE_BASIC_INFO changed{};  // zero times: left as they are
  changed.FileAttributes = rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(h, FileBasicInfo, &changed, sizeof changed);
}

}  // namespace

DWORD DeleteByHandle(HANDLE h) {
  ClearReadOnly(h);
  DispositionInfoEx posix{kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(h, kFileDispositionInfoEx, &posix, sizeof posix)) return ERROR_SUCCESS;
  const DWORD code = GetLastError();
  // Older Windows, or a file system without POSIX semantics (FAT, some
  // network and filter drivers): the classic disposition.
  if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) return code;
  FILE_DISPOSITION_INFO gone{TRUE};
  if (SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return ERROR_SUCCESS;
  return GetLastError();
}

}  // namespace base::win
