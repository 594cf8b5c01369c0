#pragma once
// The registry operations of the update-policy worker, below
// HKEY_LOCAL_MACHINE, behind an interface so that the worker can be tested.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "common/base/error.h"
#include "common/base/registry.h"

namespace disable {

// An open registry key.
using Key = std::shared_ptr<base::RegistryKey>;

// A value to write. Text becomes REG_SZ and uint32_t REG_DWORD; the other
// alternatives have no registry type here and are refused.
using RegistryValue = std::variant<std::string, uint32_t, int32_t, int64_t, uint64_t, bool>;

struct CreatedKey {
  Key key;
  bool existed = false;  // an existing key was opened
  base::Error error;
};

class Registry {
 public:
  virtual ~Registry() = default;
  virtual base::Error CloseKey(const Key& key) = 0;
  // Creates the key, or opens it when it exists.
  virtual CreatedKey CreateKey(const std::string& path) = 0;
  virtual base::Error DeleteKey(const Key& key, const std::string& subkey_path) = 0;
  // Opens an existing key for reading and writing values.
  virtual base::Result<Key> GetKey(const std::string& path) = 0;
  virtual base::Error UpdateKey(const Key& key, const std::string& name, const RegistryValue& value) = 0;
};

// The registry of the machine. Key paths are passed on exactly as given.
class WindowsRegistry final : public Registry {
 public:
  explicit WindowsRegistry(std::shared_ptr<base::Registry> registry = base::LocalMachineRegistry())
      : registry_(std::move(registry)) {}

  base::Error CloseKey(const Key& key) override;
  CreatedKey CreateKey(const std::string& path) override;
  base::Error DeleteKey(const Key& key, const std::string& subkey_path) override;
  base::Result<Key> GetKey(const std::string& path) override;
  base::Error UpdateKey(const Key& key, const std::string& name, const RegistryValue& value) override;

 private:
  std::shared_ptr<base::Registry> registry_;
};

}  // namespace disable
