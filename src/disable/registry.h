#pragma once
// The registry operations of the update-policy worker, below
// HKEY_LOCAL_MACHINE, in the registry's own vocabulary (common/base/registry.h):
// keys are base::RegistryKey, closed by CloseKey or when their holder goes,
// and a created key is a base::CreatedKey. Tests substitute the base::Registry
// underneath (tests/fakes/registry).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "common/base/error.h"
#include "common/base/registry.h"

namespace disable {

// A value to write. Text becomes REG_SZ and uint32_t REG_DWORD; the other
// alternatives have no registry type here and are refused.
using RegistryValue = std::variant<std::string, uint32_t, int32_t, int64_t, uint64_t, bool>;

// The machine's registry, or the one given. Key paths are passed on exactly as given.
class WindowsRegistry {
 public:
  explicit WindowsRegistry(std::shared_ptr<base::Registry> registry)
      : registry_(std::move(registry)) {}

  base::Error CloseKey(base::RegistryKey& key);
  // Creates the key with all access, or opens it when it exists.
  base::Result<base::CreatedKey> CreateKey(const std::string& path);
  base::Error DeleteKey(base::RegistryKey& key, const std::string& subkey_path);
  // Opens an existing key for reading and writing values.
  base::Result<std::unique_ptr<base::RegistryKey>> GetKey(const std::string& path);
  base::Error UpdateKey(base::RegistryKey& key, const std::string& name, const RegistryValue& value);

 private:
  std::shared_ptr<base::Registry> registry_;
};

}  // namespace disable
