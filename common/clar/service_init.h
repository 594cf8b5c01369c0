#pragma once
// The paths taken from the command line: configuration file, log file and the
// program's directory. One instance per process.

#include <memory>
#include <string>
#include <vector>

namespace clar {

class ServiceInit {
 public:
  virtual ~ServiceInit() = default;
  virtual std::string GetConfigPath() const = 0;
  virtual std::string GetExecutablePath() const = 0;
  virtual std::string GetLogFilePath() const = 0;
  virtual void SetupOsArgs(const std::string& default_config_path, const std::string& default_log_path,
                           const std::vector<std::string>& args, int config_index, int log_index) = 0;
};

// The process-wide instance, created on first use.
ServiceInit& GetServiceInit();
// A fresh instance, for tests.
std::unique_ptr<ServiceInit> NewServiceInit();

}  // namespace clar
