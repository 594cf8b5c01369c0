// There is no registry outside Windows: every operation fails.

#include <cerrno>

#include "common/base/registry.h"
#include "common/base/system_error.h"

namespace base {
namespace {

class NoRegistry final : public Registry {
 public:
  Result<std::unique_ptr<RegistryKey>> OpenKey(const std::string&, uint32_t) override {
    return NewSystemError(ENOSYS, "registry: ");
  }
  Result<CreatedKey> CreateKey(const std::string&, uint32_t) override { return NewSystemError(ENOSYS, "registry: "); }
};

}  // namespace

std::shared_ptr<Registry> LocalMachineRegistry() { return std::make_shared<NoRegistry>(); }

}  // namespace base
