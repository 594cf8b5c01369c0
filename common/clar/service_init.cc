#include "common/clar/service_init.h"

namespace clar {
namespace {

// The directory part of a path: everything before the last separator.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

class serviceInit final : public ServiceInit {
 public:
  std::string GetConfigPath() const override { return configFilePath; }
  std::string GetExecutablePath() const override { return executablePath; }
  std::string GetLogFilePath() const override { return logFilePath; }

  void SetupOsArgs(const std::string& default_config_path, const std::string& default_log_path,
                   const std::vector<std::string>& args, int config_index, int log_index) override {
    configFilePath = default_config_path;
    logFilePath = default_log_path;
    configIndex = config_index;
    logIndex = log_index;
    const int count = static_cast<int>(args.size());
    if (configIndex >= 0 && configIndex < count && !args[configIndex].empty()) configFilePath = args[configIndex];
    if (logIndex >= 0 && logIndex < count && !args[logIndex].empty()) logFilePath = args[logIndex];
    if (!args.empty() && !args[0].empty()) executablePath = DirectoryOf(args[0]);
  }

 private:
  std::string configFilePath;
  int configIndex = 0;
  std::string logFilePath;
  int logIndex = 0;
  std::string executablePath;
};

}  // namespace

ServiceInit& GetServiceInit() {
  static serviceInit instance;
  return instance;
}

std::unique_ptr<ServiceInit> NewServiceInit() { return std::make_unique<serviceInit>(); }

}  // namespace clar
