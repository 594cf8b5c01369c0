/*
 * Applies an auto-updates message by writing two DWORD policy values, each through the same
 * open-or-create path. Handle does the auto-update write first and the check-update write second.
 * A failure of the first is logged and does not stop the second, and the success line is logged
 * only when both succeed. ManageRegistry opens the key and writes the value; when opening fails it
 * falls through to CreateNewKeyAndSetValue, which writes only into a key it has just created.
 */
#include "src/disable/windows_updates_handler.h"

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"

namespace disable {

void WindowsUpdatesHandler::Handle(const std::string& txid, const patching::OSPatchingAutoUpdatesInputMessage& message) {
  base::TraceStep step("disable.WindowsUpdatesHandler.Handle");
  log_->Debug(txid, "Handling auto updates: %t for windows", message.EnableAutoUpdates);
  const base::Error auto_err = HandleUpdates(txid, kAutoUpdateKeyPath, kNoAutoUpdate, message.EnableAutoUpdates);
  // Errors are only logged, tagged kWinAutoUpdatesAPIError, so Handle itself never reports failure
  // to its caller.
  if (auto_err) {
    log_->Error(txid, kWinAutoUpdatesAPIError, "failed to perform win auto updates: %t (%s): %s",
                message.EnableAutoUpdates, kNoAutoUpdate, auto_err);
  }
  log_->Debug(txid, "Handling check updates: %t for windows", message.EnableCheckUpdates);
  const base::Error check_err =
      HandleUpdates(txid, kWindowsUpdateKeyPath, kSetDisableUXWUAccess, message.EnableCheckUpdates);
  if (check_err) {
    log_->Error(txid, kWinAutoUpdatesAPIError, "failed to perform win check updates: %t (%s): %s",
                message.EnableCheckUpdates, kSetDisableUXWUAccess, check_err);
  }
  // With one or both failures, only the error lines are logged and no info line.
  if (!auto_err && !check_err) {
    log_->Info(txid, "successfully performed win auto updates: %t, check updates: %t", message.EnableAutoUpdates,
               message.EnableCheckUpdates);
  }
}

base::Error WindowsUpdatesHandler::HandleUpdates(const std::string& txid, const std::string& key_path,
                                                 const std::string& name, bool flag) {
  // The value is the inverse of the flag: EnableAutoUpdates=false writes NoAutoUpdate=1, and true
  // writes 0.
  const uint32_t value = flag ? 0 : 1;
  return ManageRegistry(txid, key_path, name, value);
}

base::Error WindowsUpdatesHandler::ManageRegistry(const std::string& txid, const std::string& key_path,
                                                  const std::string& name, uint32_t value) {
  // The key is closed when it goes out of scope; the close result has no reader.
  auto key = registry_worker_->GetKey(key_path);
  // A missing key and a refused access alike: try to create it.
  if (!key.ok()) return CreateNewKeyAndSetValue(txid, key_path, name, value);
  log_->Debug(txid, "Attempting to set value: %d for key: %s", value, name);
  // The value is a uint32_t, so UpdateKey writes a DWORD. A write failure here returns unwrapped,
  // unlike the create path.
  if (base::Error update_err = registry_worker_->UpdateKey(**key, name, RegistryValue(value))) return update_err;
  log_->Debug(txid, "New key: %s set with value: %d at path: %s.", name, value, key_path);
  return {};
}

base::Error WindowsUpdatesHandler::CreateNewKeyAndSetValue(const std::string& txid, const std::string& key_path,
                                                           const std::string& name, uint32_t value) {
  log_->Debug(txid, "Attempting to create new registry key at path: %s", key_path);
  ASSIGN_OR_RETURN(auto created, registry_worker_->CreateKey(key_path),
                   base::Errorf("unable to create new registry key at path: %s, err: %w", key_path, _));
  // The open failed but the key turned out to exist; nothing is written and the call counts as
  // success.
  if (created.existed) {
    log_->Debug(txid, "Key already exists. Doing nothing.");
    return {};
  }
  log_->Debug(txid, "Attempting to set value: %d for key: %s", value, name);
  if (base::Error err = registry_worker_->UpdateKey(*created.key, name, RegistryValue(value))) {
    // Wrapped with the value and name so the log line shows what was being set.
    return base::Errorf("unable to set registry value: %d for key: %s, err: %w", value, name, err);
  }
  log_->Debug(txid, "New key: %s set with value: %d at path: %s.", name, value, key_path);
  return {};
}

std::shared_ptr<WindowsUpdatesHandler> NewWindowsUpdatesHandler(std::shared_ptr<logger::Log> log,
                                                                std::shared_ptr<base::Registry> registry) {
  // Wraps the given registry in a new WindowsRegistry on every call.
  return std::make_shared<WindowsUpdatesHandler>(std::move(log), std::make_shared<WindowsRegistry>(std::move(registry)));
}

}  // namespace disable
