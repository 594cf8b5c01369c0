#pragma once
// base::Registry with every read written to a CallLog: the opens, value-name
// lists and multi-string reads of the pending-reboot checks, and whether a
// key or a value was missing.

#include <memory>

#include "common/base/registry.h"
#include "src/capture/call_log.h"

namespace capture {

class RecordingRegistry final : public base::Registry {
 public:
  RecordingRegistry(std::shared_ptr<CallLog> log, std::shared_ptr<base::Registry> inner)
      : log_(std::move(log)), inner_(std::move(inner)) {}

  base::Result<std::unique_ptr<base::RegistryKey>> OpenKey(const std::string& path, uint32_t access) override;
  // The capture never writes: creating a key is refused.
  base::Result<base::CreatedKey> CreateKey(const std::string& path, uint32_t access) override;

 private:
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<base::Registry> inner_;
};

}  // namespace capture
