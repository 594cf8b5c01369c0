#include "common/base/held_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/base/system_error.h"
#include "common/base/windows/final_path.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

// Every open by name: a named pipe planted at the path cannot act as the
// plugin's account.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// FileDispositionInfoEx and its flags (Windows 10 1709; ignoring the
// read-only attribute from 1809), which the headers offer only when built
// for those versions.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2, kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
  DWORD Flags;
};

constexpr DWORD kCopyBlock = 1 << 20;

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

bool InfoOf(HANDLE h, BY_HANDLE_FILE_INFORMATION* info, FileId* id) {
  if (!GetFileInformationByHandle(h, info)) return false;
  *id = {info->dwVolumeSerialNumber, info->nFileIndexHigh, info->nFileIndexLow};
  return true;
}

Error Refusal(DWORD code, const char* why) { return Error(std::make_shared<SystemError>(code, why)); }

// Why the open of `path` failed, as HoldFile reports it.
Error OpenFailure(DWORD code, const std::string& path) {
  if (IsNotExistCode(code)) return NewSystemError(code, "open " + path + ": ");
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return Refusal(code, kHeldElsewhere);
  if (code == ERROR_ACCESS_DENIED) {
    // A folder opened as a file is denied too; the name is asked only to
    // say which, nothing acts on it.
    const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
    const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Refusal(code, folder ? kHoldFolder : kHoldDenied);
  }
  return NewSystemError(code, "cannot hold it: ");
}

// Why the object open as `h` is no package, or null.
const char* NotARegularFile(HANDLE h, const std::string& path, const BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(h) != FILE_TYPE_DISK) return kHoldNotDiskFile;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kHoldLink;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kHoldFolder;
  // Wine opens what a link points to whatever the flags say; the name
  // still shows the link.
  const DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return kHoldLink;
  return nullptr;
}

// Whether the file open as `h` is the one `path` names, and not one that a
// junction, link or mount point in a folder above it leads to: the open
// follows those, the handle's final path shows where it went. A short name
// in `path` differs too, and is refused with the rest.
bool ReachedAsNamed(HANDLE h, const std::string& path) {
  auto final_result = win::FinalPathOf(h, path);
  if (!final_result.ok()) return false;
  auto final = std::move(final_result).value();
  std::wstring named = Widen(path);
  std::replace(named.begin(), named.end(), L'/', L'\\');
  const std::wstring reached = Widen(final);
  return CompareStringOrdinal(named.c_str(), static_cast<int>(named.size()), reached.c_str(),
                              static_cast<int>(reached.size()), TRUE) == CSTR_EQUAL;
}

Error CopyBytes(HANDLE from, HANDLE to, const std::string& from_path, const std::string& to_path) {
  std::vector<char> block(kCopyBlock);
  while (true) {
    DWORD got = 0;
    if (!ReadFile(from, block.data(), kCopyBlock, &got, nullptr)) {
      return NewSystemError(GetLastError(), "read " + from_path + ": ");
    }
    if (got == 0) return {};
    for (DWORD done = 0; done < got;) {
      DWORD wrote = 0;
      if (!WriteFile(to, block.data() + done, got - done, &wrote, nullptr)) {
        return NewSystemError(GetLastError(), "write " + to_path + ": ");
      }
      done += wrote;
    }
  }
}

class WindowsHeldFile final : public HeldFile {
 public:
  WindowsHeldFile(std::string path, win::ScopedFileHandle held, FileId id, DWORD attributes)
      : path_(std::move(path)), held_(std::move(held)), id_(id), attributes_(attributes) {}

  Error CopyTo(const std::string& destination) override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(held_.Get(), start, nullptr, FILE_BEGIN)) {
      return NewSystemError(GetLastError(), "read " + path_ + ": ");
    }
    win::ScopedFileHandle out(CreateFileW(Widen(destination).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | kNoImpersonation, nullptr));
    if (!out.IsValid()) return NewSystemError(GetLastError(), "create " + destination + ": ");
    Error err = CopyBytes(held_.Get(), out.Get(), path_, destination);
    if (err) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(out.Get(), FileDispositionInfo, &gone, sizeof gone);
    }
    return err;
  }

  Error Remove() override {
    if (!held_.IsValid()) return NewError("remove " + path_ + ": already removed");
    if (Error err = CheckNameLeadsHere()) return err;
    if (!Dispose()) return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    held_.Reset();  // a plain disposition deletes at the last close
    return {};
  }

 private:
  // The deletion goes through the hold; Wine carries it out by the name the
  // file was opened with, which a folder replaced on the path would steer
  // elsewhere. So the name must still lead to the held file.
  Error CheckNameLeadsHere() const {
    win::ScopedFileHandle now(CreateFileW(Widen(path_).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation, nullptr));
    if (!now.IsValid()) return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    BY_HANDLE_FILE_INFORMATION info{};
    FileId id;
    if (!InfoOf(now.Get(), &info, &id)) return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    if (!(id == id_)) return NewError("remove " + path_ + ": the name leads to another file than the one installed");
    return {};
  }

  // POSIX semantics where Windows has them: the name goes at once, even
  // while others still read the file.
  bool Dispose() {
    DispositionInfoEx ex{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(held_.Get(), kDispositionInfoEx, &ex, sizeof ex)) return true;
    if (attributes_ & FILE_ATTRIBUTE_READONLY) {
      FILE_BASIC_INFO basic{};
      const DWORD rest = attributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      basic.FileAttributes = rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(held_.Get(), FileBasicInfo, &basic, sizeof basic);
    }
    ex.Flags = kDispositionDelete | kDispositionPosix;
    if (SetFileInformationByHandle(held_.Get(), kDispositionInfoEx, &ex, sizeof ex)) return true;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(held_.Get(), FileDispositionInfo, &gone, sizeof gone) != 0;
  }

  std::string path_;
  win::ScopedFileHandle held_;
  FileId id_;
  DWORD attributes_;
};

}  // namespace

Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path) {
  // Readers are welcome; writers, renames and deletes are not. The link
  // itself is opened, never what it points to.
  win::ScopedFileHandle held(CreateFileW(Widen(path).c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN | kNoImpersonation,
                                         nullptr));
  if (!held.IsValid()) return OpenFailure(GetLastError(), path);
  BY_HANDLE_FILE_INFORMATION info{};
  FileId id;
  if (!InfoOf(held.Get(), &info, &id)) return NewSystemError(GetLastError(), "cannot hold it: ");
  if (const char* why = NotARegularFile(held.Get(), path, info)) return Refusal(ERROR_ACCESS_DENIED, why);
  if (!ReachedAsNamed(held.Get(), path)) return Refusal(ERROR_ACCESS_DENIED, kHoldThroughLink);
  return std::make_unique<WindowsHeldFile>(path, std::move(held), id, info.dwFileAttributes);
}

}  // namespace base
