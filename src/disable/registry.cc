/*
 * Thin registry layer for the update-policy worker. GetKey and CreateKey each request fixed access
 * rights, query-plus-set and all-access respectively, and only CreateKey wraps its error.
 * UpdateKey chooses the registry type from the variant alternative.
 */
#include "src/disable/registry.h"

#include "common/base/format.h"
#include "common/base/status_macros.h"

namespace disable {

base::Error WindowsRegistry::CloseKey(base::RegistryKey& key) { return key.Close(); }

base::Result<base::CreatedKey> WindowsRegistry::CreateKey(const std::string& path) {
  ASSIGN_OR_RETURN(auto created, registry_->CreateKey(path, base::kKeyAllAccess),
                   base::Errorf("unable to create new registry key: %w", _));
  return created;
}

base::Error WindowsRegistry::DeleteKey(base::RegistryKey& key, const std::string& subkey_path) {
  return key.DeleteSubKey(subkey_path);
}

base::Result<std::unique_ptr<base::RegistryKey>> WindowsRegistry::GetKey(const std::string& path) {
  return registry_->OpenKey(path, base::kKeyQueryValue | base::kKeySetValue);
}

base::Error WindowsRegistry::UpdateKey(base::RegistryKey& key, const std::string& name, const RegistryValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) return key.SetString(name, *text);
  if (auto* number = std::get_if<uint32_t>(&value)) return key.SetDword(name, *number);
  // The visit only formats the held value into the error, so an int32_t 5 gives "%!s(int=5)", and
  // nothing is written.
  return std::visit(
      [](const auto& v) { return base::Errorf("not implemented for current registry value: %s", v); }, value);
}

}  // namespace disable
