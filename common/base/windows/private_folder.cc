#include "common/base/private_folder.h"

#include <windows.h>

#include <vector>

#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/private_folder_internal.h"
#include "common/base/system_error.h"
#include "common/base/windows/delete_by_handle.h"
#include "common/base/windows/process_user.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/scoped_security_descriptor.h"
#include "common/base/windows/tree_removal.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

// SYSTEM and Administrators, and the account the plugin runs as; inherited
// by everything made inside, and nothing inherited from the parent.
std::wstring PrivateSddl() {
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  const std::string self = ProcessUserSid();
  if (!self.empty() && self != "S-1-5-18") sddl += L"(A;OICI;FA;;;" + Widen(self) + L")";
  return sddl;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Widen(path.empty() ? "." : path);
  std::vector<wchar_t> buf(MAX_PATH);
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  if (n >= buf.size()) {
    buf.resize(n);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  }
  std::string full = n == 0 || n >= buf.size() ? path : Narrow(buf.data(), n);
  while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  return full;
}

// Why a component is not a plain folder of its own, or "" when it is.
// Wine follows a link even when asked not to, so the path's own attributes
// are asked as well as the handle's.
std::string NotAPlainFolder(HANDLE h, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return "cannot be examined";
  const DWORD path_attrs = GetFileAttributesW(path.c_str());
  if (((info.dwFileAttributes | path_attrs) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link or junction";
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a folder";
  return "";
}

// Opens a component without following it and holds it: without
// FILE_SHARE_DELETE nobody can rename or delete it while it is open.
struct Opened {
  win::ScopedFileHandle handle;
  DWORD error = ERROR_SUCCESS;
  std::string refusal;  // a component that exists but is no plain folder
};

Opened OpenComponent(const std::string& path, DWORD access) {
  const std::wstring wide = Widen(path);
  Opened o;
  o.handle.Reset(CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!o.handle.IsValid()) {
    o.error = GetLastError();
    return o;
  }
  o.refusal = NotAPlainFolder(o.handle.Get(), wide);
  return o;
}

class WindowsPrivateFolder final : public PrivateFolder {
 public:
  WindowsPrivateFolder(std::string path, std::vector<win::ScopedFileHandle> pins)
      : path_(std::move(path)), pins_(std::move(pins)) {}

  const std::string& Path() const override { return path_; }

  Error Remove() override {
    if (pins_.empty() || !pins_.back().IsValid()) return {};
    // Its contents and the folder itself through the handle held since it
    // was made, never through its path again.
    if (Error e = win::RemoveContents(pins_.back().Get(), path_)) return e;
    if (DWORD code = win::DeleteByHandle(pins_.back().Get()); code != ERROR_SUCCESS) {
      return NewSystemError(code, "remove " + path_ + ": ");
    }
    pins_.back().Reset();
    return {};
  }

 private:
  std::string path_;
  std::vector<win::ScopedFileHandle> pins_;  // outermost first; the last is the folder
};

Error Refused(const std::string& relative, const std::string& component, const std::string& why) {
  return Errorf("cannot make %s anew: %s %s", relative, component, why);
}

}  // namespace

Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  if (parts.empty()) return {nullptr, Errorf("cannot make %s anew: no folder named", relative)};
  win::ScopedSecurityDescriptor descriptor(PrivateSddl());
  if (descriptor.Get() == nullptr) return {nullptr, NewSystemError(GetLastError(), "cannot make " + relative + " anew: ")};
  SECURITY_ATTRIBUTES private_access{sizeof private_access, descriptor.Get(), FALSE};

  std::vector<win::ScopedFileHandle> pins;
  std::string path = FullPath(base), shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return {nullptr, Refused(relative, "..", "leaves the working directory")};
    path += "\\" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    const bool last = i + 1 == parts.size();
    if (!CreateDirectoryW(Widen(path).c_str(), &private_access)) {
      const DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return {nullptr, NewSystemError(code, "mkdir " + shown + ": ")};
      // The folder itself must be new: what is there may be anyone's.
      if (last) return {nullptr, Refused(relative, shown, "is still there")};
    }
    Opened o = OpenComponent(path, last ? DELETE | FILE_LIST_DIRECTORY : FILE_LIST_DIRECTORY);
    if (!o.handle.IsValid()) return {nullptr, NewSystemError(o.error, "open " + shown + ": ")};
    if (!o.refusal.empty()) return {nullptr, Refused(relative, shown, o.refusal)};
    pins.push_back(std::move(o.handle));
  }
  return {std::make_unique<WindowsPrivateFolder>(path, std::move(pins)), {}};
}

Error RemoveLeftoverFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  std::vector<win::ScopedFileHandle> pins;
  std::string path = FullPath(base), shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return Errorf("remove %s: .. leaves the working directory", relative);
    path += "\\" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    if (i + 1 == parts.size()) break;
    Opened o = OpenComponent(path, FILE_LIST_DIRECTORY);
    if (!o.handle.IsValid()) {
      if (IsNotExistCode(o.error)) return {};
      return NewSystemError(o.error, "remove " + relative + ": open " + shown + ": ");
    }
    if (!o.refusal.empty()) return Errorf("remove %s: %s %s", relative, shown, o.refusal);
    pins.push_back(std::move(o.handle));
  }
  // The parents are held: the folder is removed where it was examined.
  return RemoveAll(path);
}

}  // namespace base
