#include "src/disable/registry.h"

#include "common/base/format.h"

namespace disable {

base::Error WindowsRegistry::CloseKey(const Key& key) { return key->Close(); }

CreatedKey WindowsRegistry::CreateKey(const std::string& path) {
  auto [created, err] = registry_->CreateKey(path, base::kKeyAllAccess);
  if (err) return {nullptr, false, base::Errorf("unable to create new registry key: %w", err)};
  return {Key(std::move(created.key)), created.existed, {}};
}

base::Error WindowsRegistry::DeleteKey(const Key& key, const std::string& subkey_path) {
  return key->DeleteSubKey(subkey_path);
}

base::Result<Key> WindowsRegistry::GetKey(const std::string& path) {
  auto [key, err] = registry_->OpenKey(path, base::kKeyQueryValue | base::kKeySetValue);
  if (err) return {nullptr, err};
  return {Key(std::move(key)), {}};
}

base::Error WindowsRegistry::UpdateKey(const Key& key, const std::string& name, const RegistryValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) return key->SetString(name, *text);
  if (auto* number = std::get_if<uint32_t>(&value)) return key->SetDword(name, *number);
  return std::visit(
      [](const auto& v) { return base::Errorf("not implemented for current registry value: %s", v); }, value);
}

}  // namespace disable
