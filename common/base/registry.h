#pragma once
// Keys below HKEY_LOCAL_MACHINE, behind an interface so that the registry
// readers and writers can be tested with a substitute (tests/fakes/registry).
// Failures are SystemErrors carrying the registry's own code; a key that does
// not exist gives an error for which IsNotExist (system_error.h) holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/base/error.h"

namespace base {

// Access rights, with the values Windows gives them.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;
inline constexpr uint32_t kKeyWow64_64Key = 0x0100;

// One open key; closed by Close or, failing that, on destruction.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Value names in the order the registry enumerates them.
  virtual Result<std::vector<std::string>> ValueNames() = 0;
  // A REG_MULTI_SZ value; a missing value or another type is an error.
  virtual Result<std::vector<std::string>> ReadMultiString(const std::string& name) = 0;
  // A REG_SZ value, also when it lacks its terminating zero.
  virtual Result<std::string> ReadString(const std::string& name) = 0;
  // A REG_DWORD value (4 bytes little-endian); a missing value, another type
  // or another length is an error.
  virtual Result<uint32_t> ReadDword(const std::string& name) = 0;
  // REG_DWORD, 4 bytes little-endian.
  virtual Error SetDword(const std::string& name, uint32_t value) = 0;
  // REG_SZ, UTF-16 with its terminating zero.
  virtual Error SetString(const std::string& name, const std::string& value) = 0;
  virtual Error DeleteSubKey(const std::string& path) = 0;
  // Closes the handle; later calls on the key fail.
  virtual Error Close() = 0;
};

struct CreatedKey {
  std::unique_ptr<RegistryKey> key;
  bool existed = false;  // an existing key was opened
};

// HKEY_LOCAL_MACHINE. Key paths are passed to the registry exactly as given
// (no leading "\"; doubled separators stay doubled).
class Registry {
 public:
  virtual ~Registry() = default;
  virtual Result<std::unique_ptr<RegistryKey>> OpenKey(const std::string& path, uint32_t access) = 0;
  // Creates a non-volatile key or opens the existing one.
  virtual Result<CreatedKey> CreateKey(const std::string& path, uint32_t access) = 0;
};

// The system's registry; outside Windows every operation fails.
std::shared_ptr<Registry> LocalMachineRegistry();

}  // namespace base
