#include "common/base/held_file.h"

#include <windows.h>

#include "common/base/system_error.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

bool IdOf(HANDLE h, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

class WindowsHeldFile final : public HeldFile {
 public:
  WindowsHeldFile(std::string path, win::ScopedFileHandle held, FileId id)
      : path_(std::move(path)), held_(std::move(held)), id_(id) {}

  Error Remove() override {
    // Our own hold shares no delete access: it goes first.
    held_.Reset();
    win::ScopedFileHandle h(CreateFileW(Widen(path_).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.IsValid()) return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    FileId now;
    if (!IdOf(h.Get(), &now)) return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    if (!(now == id_)) return NewError("remove " + path_ + ": the name leads to another file than the one installed");
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // a read-only package goes too
    SetFileInformationByHandle(h.Get(), FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO gone{TRUE};
    if (!SetFileInformationByHandle(h.Get(), FileDispositionInfo, &gone, sizeof gone)) {
      return NewSystemError(GetLastError(), "remove " + path_ + ": ");
    }
    return {};
  }

 private:
  std::string path_;
  win::ScopedFileHandle held_;
  FileId id_;
};

}  // namespace

Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path) {
  // Readers are welcome; writers, renames and deletes are not.
  win::ScopedFileHandle held(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held.IsValid()) return {nullptr, NewSystemError(GetLastError(), "open " + path + ": ")};
  FileId id;
  if (!IdOf(held.Get(), &id)) return {nullptr, NewSystemError(GetLastError(), "open " + path + ": ")};
  return {std::make_unique<WindowsHeldFile>(path, std::move(held), id), {}};
}

}  // namespace base
