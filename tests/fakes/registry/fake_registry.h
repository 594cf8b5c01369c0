#pragma once
// An in-memory HKEY_LOCAL_MACHINE for the Linux tests of the registry readers
// and writers. Key paths compare without regard to letter case and with
// doubled separators read as single ones, as the real registry does; value
// names keep their insertion order, as Windows enumerates them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "common/base/registry.h"

namespace fakes {

using RegistryValue = std::variant<uint32_t, std::string, std::vector<std::string>>;

class FakeRegistry final : public base::Registry, public std::enable_shared_from_this<FakeRegistry> {
 public:
  // Set-up and inspection.
  void AddKey(const std::string& path);
  void SetValue(const std::string& path, const std::string& name, RegistryValue value);
  bool HasKey(const std::string& path) const;
  // Null when the key or the value is missing.
  const RegistryValue* Value(const std::string& path, const std::string& name) const;

  // Fault injection: every open, create or value write of the key fails with
  // this system error code (5 is access denied).
  void FailOpen(const std::string& path, uint32_t code);
  void FailCreate(const std::string& path, uint32_t code);
  void FailWrite(const std::string& path, uint32_t code);

  // What the code under test asked for, in order: "open <path> <access hex>",
  // "create <path> <access hex>", "set <path> <name>", "close <path>".
  std::vector<std::string> Journal() const;
  // Keys opened or created and not yet closed.
  int OpenKeys() const;

  base::Result<std::unique_ptr<base::RegistryKey>> OpenKey(const std::string& path, uint32_t access) override;
  base::Result<base::CreatedKey> CreateKey(const std::string& path, uint32_t access) override;

 private:
  friend class FakeKey;
  struct Key {
    std::string path;  // as first created
    std::vector<std::pair<std::string, RegistryValue>> values;
  };
  static std::string Normal(const std::string& path);
  void Record(std::string line);

  mutable std::mutex mu_;
  std::map<std::string, Key> keys_;
  std::map<std::string, uint32_t> fail_open_, fail_create_, fail_write_;
  std::vector<std::string> journal_;
  int open_keys_ = 0;
};

}  // namespace fakes
