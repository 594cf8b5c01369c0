#include "common/base/private_folder.h"

#include <windows.h>

#include <vector>

#include "common/base/file_system.h"
#include "common/base/format.h"
#include "common/base/object_security.h"
#include "common/base/private_folder_internal.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"
#include "common/base/windows/delete_by_handle.h"
#include "common/base/system_paths.h"
#include "common/base/windows/handle_security.h"
#include "common/base/windows/open_flags.h"
#include "common/base/windows/process_user.h"
#include "common/base/windows/random_name.h"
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

// Opens a folder and holds it: without FILE_SHARE_DELETE nobody can rename
// or delete it while it is open. A component below the base is opened
// without following it; the base itself is wherever its path leads.
struct Opened {
  win::ScopedFileHandle handle;
  DWORD error = ERROR_SUCCESS;
  std::string refusal;  // a component that exists but is no plain folder
};

constexpr DWORD kComponent = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | win::kNoImpersonation;
constexpr DWORD kFollowed = FILE_FLAG_BACKUP_SEMANTICS | win::kNoImpersonation;

Opened OpenFolder(const std::string& path, DWORD access, DWORD flags = kComponent) {
  const std::wstring wide = Widen(path);
  Opened o;
  o.handle.Reset(CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!o.handle.IsValid()) {
    o.error = GetLastError();
    return o;
  }
  if (flags == kComponent) o.refusal = NotAPlainFolder(o.handle.Get(), wide);
  return o;
}

// Why others may change the folder, or "" when no one but the system can.
std::string Unprotected(HANDLE h, const std::string& path, const std::string& self) {
  const Result<ObjectSecurity> security = win::ReadSecurity(h, path);
  const Error err =
      security.ok() ? CheckProtected(*security, self, path.size() == 3 && path[1] == ':', path) : security.error();
  return err ? err.Text() : "";
}

class WindowsPrivateFolder final : public PrivateFolder {
 public:
  WindowsPrivateFolder(std::string path, std::vector<win::ScopedFileHandle> pins, std::string elsewhere_because)
      : path_(std::move(path)), pins_(std::move(pins)), elsewhere_because_(std::move(elsewhere_because)) {}

  const std::string& Path() const override { return path_; }
  const std::string& ElsewhereBecause() const override { return elsewhere_because_; }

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
  std::string elsewhere_because_;
};

Error Refused(const std::string& relative, const std::string& component, const std::string& why) {
  return Errorf("cannot make %s anew: %s %s", relative, component, why);
}

// The usual place's folders from the base down, each held while it is
// looked at and after.
struct UsualPlace {
  std::vector<win::ScopedFileHandle> pins;
  std::string path;         // the full path of the last one held
  std::string unprotected;  // why others may change one of them, "" when no one can
};

// Holds the base and checks it; an error only when it cannot be opened.
Error HoldBase(const std::string& base, const std::string& self, UsualPlace* place) {
  place->path = FullPath(base);
  Opened o = OpenFolder(place->path, FILE_LIST_DIRECTORY, kFollowed);
  if (!o.handle.IsValid()) return NewSystemError(o.error, "open " + place->path + ": ");
  place->unprotected = Unprotected(o.handle.Get(), place->path, self);
  place->pins.push_back(std::move(o.handle));
  return {};
}

// The system's temporary folder for SYSTEM (C:\Windows\SystemTemp), where
// Windows can say; else the Windows folder's Temp.
Result<std::string> SystemTempFolder() {
  using GetTempPath2WFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  const auto get_temp2 = reinterpret_cast<GetTempPath2WFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  if (get_temp2 != nullptr) {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = get_temp2(MAX_PATH + 1, buf);
    if (n > 0 && n <= MAX_PATH) return FullPath(Narrow(buf, n));
  }
  ASSIGN_OR_RETURN(auto windows, WindowsDirectory());
  return windows + "\\Temp";
}

// The work folder below the system's temporary folder, under a name no one
// can guess, made anew with the private access list.
Result<std::unique_ptr<PrivateFolder>> MakeInSystemTemp(SECURITY_ATTRIBUTES* private_access,
                                                        std::string because) {
  ASSIGN_OR_RETURN(auto temp, SystemTempFolder(), Errorf("cannot make a private work folder: %w", _));
  const std::string failed = "cannot make a private work folder in " + temp + ": ";
  std::vector<win::ScopedFileHandle> pins;
  Opened parent = OpenFolder(temp, FILE_LIST_DIRECTORY, kFollowed);
  if (!parent.handle.IsValid()) return NewSystemError(parent.error, failed);
  pins.push_back(std::move(parent.handle));
  const std::wstring random = win::RandomHexName();
  if (random.empty()) return NewSystemError(GetLastError(), failed);
  const std::string path = temp + "\\os-patches-" + Narrow(random.data(), random.size());
  // Fails where the name is taken: the folder is new, with only our list.
  if (!CreateDirectoryW(Widen(path).c_str(), private_access)) return NewSystemError(GetLastError(), failed);
  Opened o = OpenFolder(path, DELETE | FILE_LIST_DIRECTORY);
  if (!o.handle.IsValid()) return NewSystemError(o.error, failed);
  if (!o.refusal.empty()) return NewError(failed + path + " " + o.refusal);
  pins.push_back(std::move(o.handle));
  return std::make_unique<WindowsPrivateFolder>(path, std::move(pins), std::move(because));
}

}  // namespace

Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  if (parts.empty()) return Errorf("cannot make %s anew: no folder named", relative);
  win::ScopedSecurityDescriptor descriptor(PrivateSddl());
  if (descriptor.Get() == nullptr) return NewSystemError(GetLastError(), "cannot make " + relative + " anew: ");
  SECURITY_ATTRIBUTES private_access{sizeof private_access, descriptor.Get(), FALSE};

  const std::string self = ProcessUserSid();
  UsualPlace place;
  if (Error err = HoldBase(base, self, &place)) return err;
  if (!place.unprotected.empty()) return MakeInSystemTemp(&private_access, place.unprotected);
  std::string shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return Refused(relative, "..", "leaves the working directory");
    place.path += "\\" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    const bool last = i + 1 == parts.size();
    const bool made = CreateDirectoryW(Widen(place.path).c_str(), &private_access) != 0;
    if (!made) {
      const DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return NewSystemError(code, "mkdir " + shown + ": ");
      // The folder itself must be new: what is there may be anyone's.
      if (last) return Refused(relative, shown, "is still there");
    }
    Opened o = OpenFolder(place.path, last ? DELETE | FILE_LIST_DIRECTORY : FILE_LIST_DIRECTORY);
    if (!o.handle.IsValid()) return NewSystemError(o.error, "open " + shown + ": ");
    if (!o.refusal.empty()) return Refused(relative, shown, o.refusal);
    // A folder that was there already may be anyone's; one made here is ours.
    if (!made) {
      if (std::string why = Unprotected(o.handle.Get(), place.path, self); !why.empty()) {
        return MakeInSystemTemp(&private_access, why);
      }
    }
    place.pins.push_back(std::move(o.handle));
  }
  return std::make_unique<WindowsPrivateFolder>(place.path, std::move(place.pins), "");
}

Error RemoveLeftoverFolder(const std::string& base, const std::string& relative) {
  const std::vector<std::string> parts = internal::SplitComponents(relative);
  const std::string self = ProcessUserSid();
  UsualPlace place;
  if (Error err = HoldBase(base, self, &place)) return Errorf("remove %s: %w", relative, err);
  // Others may change the place: the work folder goes elsewhere, and
  // nothing here is touched.
  if (!place.unprotected.empty()) return {};
  std::string shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return Errorf("remove %s: .. leaves the working directory", relative);
    place.path += "\\" + parts[i];
    shown += (i > 0 ? "\\" : "") + parts[i];
    if (i + 1 == parts.size()) break;
    Opened o = OpenFolder(place.path, FILE_LIST_DIRECTORY);
    if (!o.handle.IsValid()) {
      if (IsNotExistCode(o.error)) return {};
      return NewSystemError(o.error, "remove " + relative + ": open " + shown + ": ");
    }
    if (!o.refusal.empty()) return Errorf("remove %s: %s %s", relative, shown, o.refusal);
    if (!Unprotected(o.handle.Get(), place.path, self).empty()) return {};
    place.pins.push_back(std::move(o.handle));
  }
  // The parents are held: the folder is removed where it was examined.
  return RemoveAll(place.path);
}

}  // namespace base
