#pragma once
// The file-system operations of the installers, the reboot disabler and the
// feature update behind one interface, so that a test can give them a file
// system that fails where the real one would not. LocalFileSystem is the
// machine's, over the free functions of file_system.h, file.h, held_file.h,
// private_folder.h and trusted_file.h, whose contracts each method keeps.

#include <memory>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/file_system.h"
#include "common/base/held_file.h"
#include "common/base/private_folder.h"
#include "common/base/trusted_file.h"

namespace base {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual Result<FileInfo> Stat(const std::string& path) = 0;
  virtual Error Rename(const std::string& from, const std::string& to) = 0;
  virtual Error MakeDir(const std::string& path) = 0;
  virtual Error RemoveAll(const std::string& path) = 0;
  virtual Result<std::vector<std::string>> ReadDirNames(const std::string& path) = 0;
  virtual std::vector<std::string> Glob(const std::string& pattern) = 0;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  virtual Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path) = 0;
  virtual Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base_folder,
                                                                   const std::string& relative) = 0;
  virtual Error RemoveLeftoverFolder(const std::string& base_folder, const std::string& relative) = 0;
  virtual Result<std::unique_ptr<TrustedFile>> OpenTrustedFile(const std::string& path) = 0;
};

// The file system of this machine.
std::shared_ptr<FileSystem> LocalFileSystem();

}  // namespace base
