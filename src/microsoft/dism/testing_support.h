#pragma once
// Shared pieces of the installer tests: a scratch folder and the system
// texts a message table would give.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/microsoft/dism/install_options.h"

namespace dism::testing {

inline std::optional<std::string> Messages(uint32_t code) {
  if (code == 1460) return "This operation returned because the timeout period expired.\r\n";
  if (code == 5) return "Access is denied.\r\n";
  return std::nullopt;
}

// An installation of `path` by `executor` for transaction "tx-1" within an
// hour, on the local file system, with the texts of Messages and its work
// folders below `work_dir`; the test adds the logger and the launcher.
inline InstallOptions Options(std::string executor, std::string path, std::string work_dir) {
  InstallOptions options;
  options.transaction_id = "tx-1";
  options.package_path = std::move(path);
  options.time_limit = std::chrono::hours(1);
  options.executor = std::move(executor);
  options.files = base::LocalFileSystem();
  options.message_lookup = Messages;
  options.work_dir = std::move(work_dir);
  return options;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    // Unique across processes: ctest runs the cases in parallel, and their
    // fixtures may sit at the same address in each.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dism-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }

  std::string Root() const { return path_.string(); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& content = "data") const {
    const std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << content;
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dism::testing
