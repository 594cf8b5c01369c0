/*
 * LocalFiles implements every FileSystem method by forwarding to the free function of the same
 * name with the same arguments, adding no behavior of its own. LocalFileSystem returns a new
 * shared instance on each call. Callers hold it as the interface, so a test can hand them a
 * different implementation instead.
 */
#include "common/base/file_system_seam.h"

#include "common/base/file.h"

namespace base {
namespace {

class LocalFiles final : public FileSystem {
 public:
  // The base:: qualification is required: inside the class an unqualified Stat would find this
  // member and call itself.
  Result<FileInfo> Stat(const std::string& path) override { return base::Stat(path); }
  Error Rename(const std::string& from, const std::string& to) override { return base::Rename(from, to); }
  Error MakeDir(const std::string& path) override { return base::MakeDir(path); }
  Error RemoveAll(const std::string& path) override { return base::RemoveAll(path); }
  Result<std::vector<std::string>> ReadDirNames(const std::string& path) override {
    return base::ReadDirNames(path);
  }
  std::vector<std::string> Glob(const std::string& pattern) override { return base::Glob(pattern); }
  Result<std::string> ReadFile(const std::string& path) override { return base::ReadFile(path); }
  Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path) override { return base::HoldFile(path); }
  Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base_folder,
                                                           const std::string& relative) override {
    return base::MakePrivateFolder(base_folder, relative);
  }
  Error RemoveLeftoverFolder(const std::string& base_folder, const std::string& relative) override {
    return base::RemoveLeftoverFolder(base_folder, relative);
  }
  Result<std::unique_ptr<TrustedFile>> OpenTrustedFile(const std::string& path) override {
    return base::OpenTrustedFile(path);
  }
};

}  // namespace

std::shared_ptr<FileSystem> LocalFileSystem() { return std::make_shared<LocalFiles>(); }

}  // namespace base
