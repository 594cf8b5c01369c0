#include "common/base/status_macros.h"
#include "common/base/trusted_file.h"

#include <windows.h>

#include <aclapi.h>

#include <cctype>
#include <deque>
#include <vector>

#include "common/base/format.h"
#include "common/base/object_security.h"
#include "common/base/system_error.h"
#include "common/base/windows/final_path.h"
#include "common/base/windows/handle_security.h"
#include "common/base/windows/process_user.h"
#include "common/base/windows/relative_open.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

using win::ReadSecurity;

constexpr int kMaxLinks = 8;
constexpr DWORD kExamine = READ_CONTROL | FILE_READ_ATTRIBUTES;
// The folders on the way: nobody can rename or replace one while it is
// walked.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The file itself: others may read and start it, none may change it.
constexpr DWORD kFileShare = FILE_SHARE_READ;

Error CheckHandle(HANDLE h, const std::string& path, const std::string& self, bool volume_root) {
  ASSIGN_OR_RETURN(auto security, ReadSecurity(h, path));
  return CheckProtected(security, self, volume_root, path);
}

std::string Join(const std::string& dir, const std::wstring& name) {
  return dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + Narrow(name.data(), name.size());
}

// "C:\" and the names below it; false when `path` is no absolute local path
// or climbs with "..".
bool SplitLocal(const std::string& path, std::string* root, std::deque<std::wstring>* names) {
  const bool local = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  if (!local) return false;
  *root = path.substr(0, 2) + "\\";
  std::deque<std::wstring> found;
  std::string name;
  for (const char c : path.substr(3) + "\\") {
    if (c != '\\' && c != '/') {
      name += c;
      continue;
    }
    if (name == "..") return false;
    if (!name.empty() && name != ".") found.push_back(Widen(name));
    name.clear();
  }
  *names = std::move(found);
  return true;
}

// A symbolic link, junction or mount point: a name that stands for
// another. Other reparse points (compressed or deduplicated system files)
// are the file itself.
bool IsNameSurrogate(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

class WindowsTrustedFile final : public TrustedFile {
 public:
  // `missing`: the Windows error of a file that is not there; `held` is
  // then its nearest folder.
  WindowsTrustedFile(std::string named, std::string path, win::ScopedFileHandle held, DWORD missing)
      : named_(std::move(named)), path_(std::move(path)), held_(std::move(held)), missing_(missing) {}

  const std::string& Path() const override { return path_; }

  Result<std::string> ReadAll() override {
    if (missing_ != ERROR_SUCCESS) return NewSystemError(missing_, "open " + named_ + ": ");
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(held_.Get(), start, nullptr, FILE_BEGIN)) {
      return NewSystemError(GetLastError(), "read " + named_ + ": ");
    }
    std::string data;
    std::vector<char> buf(64 * 1024);
    DWORD n = 0;
    while (true) {
      if (!::ReadFile(held_.Get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
        return NewSystemError(GetLastError(), "read " + named_ + ": ");
      }
      if (n == 0) return data;
      data.append(buf.data(), n);
    }
  }

 private:
  std::string named_, path_;
  win::ScopedFileHandle held_;
  DWORD missing_;
};

// One walk of `path`, restarted from a link's target.
class TrustWalk {
 public:
  explicit TrustWalk(std::string path) : path_(std::move(path)), self_(ProcessUserSid()) {}

  Result<std::unique_ptr<TrustedFile>> Run() {
    std::string root;
    std::deque<std::wstring> names;
    if (!SplitLocal(path_, &root, &names)) return Errorf("%s is not an absolute local path", path_);
    while (true) {
      auto [file, restart, err] = FromRoot(root, names);
      if (err) return err;
      if (!restart) return std::move(file);
    }
  }

 private:
  struct Step {
    std::unique_ptr<TrustedFile> file;
    bool restart = false;  // `root` and `names` now name a link's target and the rest
    Error error;
  };

  Step Fail(Error err) { return {nullptr, false, std::move(err)}; }

  Step FromRoot(std::string& root, std::deque<std::wstring>& names) {
    win::ScopedFileHandle dir(CreateFileW(Widen(root).c_str(), kExamine | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                          nullptr));
    if (!dir.IsValid()) return Fail(NewSystemError(GetLastError(), "open " + root + ": "));
    if (const Result<std::string> final = win::FinalPathOf(dir.Get(), root); !final.ok()) return Fail(final.error());
    if (Error err = CheckHandle(dir.Get(), root, self_, true)) return Fail(err);
    if (names.empty()) return Fail(Errorf("%s names a volume's root", path_));
    std::vector<win::ScopedFileHandle> held;  // the folders on the way
    std::string shown = root;
    while (!names.empty()) {
      const std::wstring name = names.front();
      names.pop_front();
      const bool last = names.empty();
      const std::string at = Join(shown, name);
      const std::wstring dir_path = win::OpenedPath(dir.Get());
      DWORD code = ERROR_SUCCESS;
      win::ScopedFileHandle h = win::OpenRelative(dir.Get(), name, kExamine | (last ? FILE_READ_DATA : 0),
                                                  last ? kFileShare : kFolderShare, &code);
      if (!h.IsValid()) {
        if (!IsNotExistCode(code)) return Fail(NewSystemError(code, "open " + at + ": "));
        names.push_front(name);
        return Missing(std::move(dir), shown, held.empty(), names, code);
      }
      const bool surrogate = IsNameSurrogate(h.Get());
      // Where the system followed the link although asked not to (Wine),
      // the handle is its target's: what it can show is checked.
      const bool followed = !surrogate && !win::IsAtName(h.Get(), dir_path, name);
      if (Error err = CheckHandle(h.Get(), at, self_, false)) return Fail(err);
      if (surrogate || followed) {
        if (++links_ > kMaxLinks) return Fail(Errorf("%s: more than %d links on the way", path_, kMaxLinks));
        if (surrogate) {
          h = win::OpenRelative(dir.Get(), name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, &code,
                                win::AtLink::kFollow);
          if (!h.IsValid()) return Fail(NewSystemError(code, "open " + at + ": "));
        }
        ASSIGN_OR_RETURN(auto target, win::FinalPathOf(h.Get(), at), Fail(_));
        std::deque<std::wstring> target_names;
        if (!SplitLocal(target, &root, &target_names)) return Fail(Errorf("%s leads to %s", at, target));
        names.insert(names.begin(), target_names.begin(), target_names.end());
        return {nullptr, true, {}};
      }
      if (last) {
        ASSIGN_OR_RETURN(auto final, win::FinalPathOf(h.Get(), at), Fail(_));
        return {std::make_unique<WindowsTrustedFile>(path_, final, std::move(h), ERROR_SUCCESS), false, {}};
      }
      held.push_back(std::move(dir));
      dir = std::move(h);
      shown = at;
    }
    return Fail(Errorf("%s names a volume's root", path_));
  }

  // The file is not there: its nearest folder `dir` (at `shown`), held to a
  // folder's rules also where it is a volume's root, stands for it.
  Step Missing(win::ScopedFileHandle dir, const std::string& shown, bool is_root, const std::deque<std::wstring>& rest,
               DWORD code) {
    if (is_root) {
      if (Error err = CheckHandle(dir.Get(), shown, self_, false)) return Fail(err);
    }
    ASSIGN_OR_RETURN(auto final, win::FinalPathOf(dir.Get(), shown), Fail(_));
    for (const std::wstring& name : rest) final = Join(final, name);
    return {std::make_unique<WindowsTrustedFile>(path_, final, std::move(dir), code), false, {}};
  }

  std::string path_;
  std::string self_;
  int links_ = 0;
};

}  // namespace

Result<std::unique_ptr<TrustedFile>> OpenTrustedFile(const std::string& path) { return TrustWalk(path).Run(); }

}  // namespace base
