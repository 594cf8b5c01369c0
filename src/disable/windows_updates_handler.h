#pragma once
// The update-policy worker: writes "NoAutoUpdate" and "SetDisableUXWUAccess"
// below the machine's Windows Update policy keys. Failures are logged, never
// returned to the route.

#include <cstdint>
#include <memory>
#include <string>

#include "common/base/error.h"
#include "common/runtime/logger/logger.h"
#include "src/disable/registry.h"
#include "src/interfaces/os_auto_updates_handler.h"

namespace disable {

// Key paths with their separators doubled, as they go to the registry and
// into the log lines.
inline constexpr char kAutoUpdateKeyPath[] = "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate\\\\AU";
inline constexpr char kWindowsUpdateKeyPath[] = "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate";
inline constexpr char kNoAutoUpdate[] = "NoAutoUpdate";
inline constexpr char kSetDisableUXWUAccess[] = "SetDisableUXWUAccess";
inline constexpr char kWinAutoUpdatesAPIError[] = "WinAutoUpdatesAPIError";

class WindowsUpdatesHandler final : public interfaces::OSAutoUpdatesHandler {
 public:
  WindowsUpdatesHandler(std::shared_ptr<logger::Log> log, std::shared_ptr<WindowsRegistry> registry_worker)
      : log_(std::move(log)), registry_worker_(std::move(registry_worker)) {}

  void Handle(const std::string& transaction_id, const patching::OSPatchingAutoUpdatesInputMessage& message) override;

 private:
  base::Error HandleUpdates(const std::string& txid, const std::string& key_path, const std::string& name, bool flag);
  base::Error ManageRegistry(const std::string& txid, const std::string& key_path, const std::string& name,
                             uint32_t value);
  base::Error CreateNewKeyAndSetValue(const std::string& txid, const std::string& key_path, const std::string& name,
                                      uint32_t value);

  std::shared_ptr<logger::Log> log_;
  std::shared_ptr<WindowsRegistry> registry_worker_;
};

// A worker writing to `log`, on `registry` (the machine's in production).
std::shared_ptr<WindowsUpdatesHandler> NewWindowsUpdatesHandler(std::shared_ptr<logger::Log> log,
                                                                std::shared_ptr<base::Registry> registry);

}  // namespace disable
