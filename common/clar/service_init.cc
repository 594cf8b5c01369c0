/*
 * Holds the config, log and executable-folder paths that a service starts with, filled by
 * SetupOsArgs from defaults and command-line arguments. GetServiceInit gives one shared instance;
 * NewServiceInit gives separate ones.
 */
#include "common/clar/service_init.h"

namespace clar {
namespace {

// The directory part of a path: everything before the last separator.
std::string DirectoryOf(const std::string& path) {
  // Either separator counts: "/opt/app/run" gives "/opt/app", "/run" keeps the root "/", and a
  // bare "run" gives ".".
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

class ArgumentPaths final : public ServiceInit {
 public:
  std::string GetConfigPath() const override { return config_file_path_; }
  std::string GetExecutablePath() const override { return executable_path_; }
  std::string GetLogFilePath() const override { return log_file_path_; }

  void SetupOsArgs(const std::string& default_config_path, const std::string& default_log_path,
                   const std::vector<std::string>& args, int config_index, int log_index) override {
    config_file_path_ = default_config_path;
    log_file_path_ = default_log_path;
    config_index_ = config_index;
    log_index_ = log_index;
    const int count = static_cast<int>(args.size());
    // An index that is out of range, negative, or names an empty argument keeps the default.
    if (config_index_ >= 0 && config_index_ < count && !args[config_index_].empty()) {
      config_file_path_ = args[config_index_];
    }
    if (log_index_ >= 0 && log_index_ < count && !args[log_index_].empty()) log_file_path_ = args[log_index_];
    // With no usable first argument, the executable folder keeps whatever it held before.
    if (!args.empty() && !args[0].empty()) executable_path_ = DirectoryOf(args[0]);
  }

 private:
  std::string config_file_path_;
  int config_index_ = 0;
  std::string log_file_path_;
  int log_index_ = 0;
  std::string executable_path_;
};

}  // namespace

ServiceInit& GetServiceInit() {
  static ArgumentPaths instance;
  return instance;
}

std::unique_ptr<ServiceInit> NewServiceInit() { return std::make_unique<ArgumentPaths>(); }

}  // namespace clar
