// Outside Windows the plugin starts no programs: the Linux tests use the
// substitute of tests/fakes/process.

#include <cerrno>

#include "common/base/process_launcher.h"
#include "common/base/system_error.h"

namespace base {
namespace {

class NoLauncher final : public ProcessLauncher {
 public:
  Result<std::string> FindSystemProgram(const std::string& name) override {
    return NewSystemError(ENOSYS, "exec: \"" + name + "\": ");
  }
  Result<ProcessOutcome> Run(const std::string& program, const std::vector<std::string>&,
                             std::optional<std::chrono::steady_clock::time_point>) override {
    return NewSystemError(ENOSYS, "exec: \"" + program + "\": ");
  }
  Error Start(const std::string& program, const std::vector<std::string>&) override {
    return NewSystemError(ENOSYS, "exec: \"" + program + "\": ");
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> SystemProcessLauncher() { return std::make_shared<NoLauncher>(); }

}  // namespace base
