/*
 * Implements base::RegistryKey over an in-memory map of keys. Paths are compared after lowercasing
 * and collapsing backslashes, while each key keeps the spelling first given. FakeKey handles hold
 * a shared pointer to the registry and take its mutex on every access. OpenKey and CreateKey
 * record each attempt in a journal and count open handles, and Close records and decrements.
 * Failures can be injected per normalised path for opening, creating and writing.
 */
#include "tests/fakes/registry/fake_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/base/status_macros.h"
#include "common/base/system_error.h"

namespace fakes {
namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kInvalidHandle = 6;

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

}  // namespace

// Stores its path as given and normalises it on each access, so the journal shows the caller's
// spelling. Because the lookup is repeated every time, a key deleted or recreated elsewhere is
// seen at once.
class FakeKey final : public base::RegistryKey {
 public:
  FakeKey(std::shared_ptr<FakeRegistry> reg, std::string path) : reg_(std::move(reg)), path_(std::move(path)) {}
  // If the key was already closed, the second Close fails with the invalid-handle error, which is
  // discarded. open_keys_ therefore drops only once per handle.
  ~FakeKey() override { static_cast<void>(Close()); }

  base::Result<std::vector<std::string>> ValueNames() override {
    std::lock_guard<std::mutex> lock(reg_->mu_);
    if (closed_) return base::NewSystemError(kInvalidHandle);
    std::vector<std::string> names;
    // A key whose entry has gone, for instance after DeleteSubKey, lists no names rather than
    // failing.
    auto it = reg_->keys_.find(FakeRegistry::Normal(path_));
    if (it != reg_->keys_.end()) {
      for (const auto& [name, value] : it->second.values) names.push_back(name);
    }
    return names;
  }

  base::Result<std::vector<std::string>> ReadMultiString(const std::string& name) override {
    ASSIGN_OR_RETURN(auto value, Read(name));
    if (auto* list = std::get_if<std::vector<std::string>>(&value)) return *list;
    return base::NewError("unexpected key value type");
  }

  base::Result<std::string> ReadString(const std::string& name) override {
    ASSIGN_OR_RETURN(auto value, Read(name));
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return base::NewError("unexpected key value type");
  }

  base::Result<uint32_t> ReadDword(const std::string& name) override {
    ASSIGN_OR_RETURN(auto value, Read(name));
    if (auto* number = std::get_if<uint32_t>(&value)) return *number;
    return base::NewError("unexpected key value type");
  }

  base::Error SetDword(const std::string& name, uint32_t value) override { return Write(name, value); }
  base::Error SetString(const std::string& name, const std::string& value) override { return Write(name, value); }

  base::Error DeleteSubKey(const std::string& path) override {
    std::lock_guard<std::mutex> lock(reg_->mu_);
    if (closed_) return base::NewSystemError(kInvalidHandle);
    // Only the entry at exactly that normalised path is removed. Keys stored under longer paths
    // remain, and a missing entry gives ERROR_FILE_NOT_FOUND.
    if (reg_->keys_.erase(FakeRegistry::Normal(path_ + "\\" + path)) == 0) return base::NewSystemError(kFileNotFound);
    return {};
  }

  base::Error Close() override {
    std::lock_guard<std::mutex> lock(reg_->mu_);
    if (closed_) return base::NewSystemError(kInvalidHandle);
    closed_ = true;
    --reg_->open_keys_;
    reg_->journal_.push_back("close " + path_);
    return {};
  }

 private:
  // Value names are matched case-sensitively, unlike key paths. Both a missing key and a missing
  // value give ERROR_FILE_NOT_FOUND.
  base::Result<RegistryValue> Read(const std::string& name) {
    std::lock_guard<std::mutex> lock(reg_->mu_);
    if (closed_) return base::NewSystemError(kInvalidHandle);
    auto it = reg_->keys_.find(FakeRegistry::Normal(path_));
    if (it != reg_->keys_.end()) {
      for (const auto& [n, value] : it->second.values) {
        if (n == name) return value;
      }
    }
    return base::NewSystemError(kFileNotFound);
  }

  base::Error Write(const std::string& name, RegistryValue value) {
    std::lock_guard<std::mutex> lock(reg_->mu_);
    if (closed_) return base::NewSystemError(kInvalidHandle);
    // The attempt is journalled before an injected write failure is returned, so failed writes
    // still appear in the journal.
    reg_->journal_.push_back("set " + path_ + " " + name);
    const std::string key = FakeRegistry::Normal(path_);
    if (auto f = reg_->fail_write_.find(key); f != reg_->fail_write_.end()) return base::NewSystemError(f->second);
    // operator[] creates the key entry if it is missing, so a write through a handle whose key was
    // deleted brings the key back.
    auto& values = reg_->keys_[key].values;
    for (auto& [n, v] : values) {
      if (n == name) {
        v = std::move(value);
        return {};
      }
    }
    values.emplace_back(name, std::move(value));
    return {};
  }

  std::shared_ptr<FakeRegistry> reg_;
  std::string path_;
  bool closed_ = false;
};

// Lowercases each byte, drops a backslash that follows another, and strips trailing backslashes.
// For example, "HKLM\Software\\Foo\" becomes "hklm\software\foo". A leading backslash is kept as
// one.
std::string FakeRegistry::Normal(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

void FakeRegistry::AddKey(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& key = keys_[Normal(path)];
  // A later AddKey with a different spelling keeps the first spelling.
  if (key.path.empty()) key.path = path;
}

void FakeRegistry::SetValue(const std::string& path, const std::string& name, RegistryValue value) {
  // AddKey takes and releases the mutex before this function locks it again. std::mutex is not
  // recursive, so both calls cannot share one lock.
  AddKey(path);
  std::lock_guard<std::mutex> lock(mu_);
  auto& values = keys_[Normal(path)].values;
  for (auto& [n, v] : values) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  values.emplace_back(name, std::move(value));
}

bool FakeRegistry::HasKey(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return keys_.count(Normal(path)) != 0;
}

const RegistryValue* FakeRegistry::Value(const std::string& path, const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = keys_.find(Normal(path));
  if (it == keys_.end()) return nullptr;
  for (const auto& [n, v] : it->second.values) {
    if (n == name) return &v;
  }
  return nullptr;
}

void FakeRegistry::FailOpen(const std::string& path, uint32_t code) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_open_[Normal(path)] = code;
}
void FakeRegistry::FailCreate(const std::string& path, uint32_t code) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_create_[Normal(path)] = code;
}
void FakeRegistry::FailWrite(const std::string& path, uint32_t code) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_write_[Normal(path)] = code;
}

std::vector<std::string> FakeRegistry::Journal() const {
  std::lock_guard<std::mutex> lock(mu_);
  return journal_;
}

int FakeRegistry::OpenKeys() const {
  std::lock_guard<std::mutex> lock(mu_);
  return open_keys_;
}

// Callers must already hold mu_, as OpenKey and CreateKey do.
void FakeRegistry::Record(std::string line) { journal_.push_back(std::move(line)); }

base::Result<std::unique_ptr<base::RegistryKey>> FakeRegistry::OpenKey(const std::string& path, uint32_t access) {
  std::lock_guard<std::mutex> lock(mu_);
  // Access is journalled in hex, so 255 is written as 0xFF. The entry is written before any
  // failure, so refused opens are journalled as well.
  Record("open " + path + " " + Hex(access));
  const std::string key = Normal(path);
  // An injected failure takes precedence over the key's existence. open_keys_ rises only for
  // handles that are actually returned.
  if (auto f = fail_open_.find(key); f != fail_open_.end()) return base::NewSystemError(f->second);
  if (keys_.count(key) == 0) return base::NewSystemError(kFileNotFound);
  ++open_keys_;
  // The handle shares ownership of the registry, so the registry outlives every open key.
  return std::make_unique<FakeKey>(shared_from_this(), path);
}

base::Result<base::CreatedKey> FakeRegistry::CreateKey(const std::string& path, uint32_t access) {
  std::lock_guard<std::mutex> lock(mu_);
  Record("create " + path + " " + Hex(access));
  const std::string key = Normal(path);
  if (auto f = fail_create_.find(key); f != fail_create_.end()) return base::NewSystemError(f->second);
  // Opens an existing key or makes a new one, and `existed` tells the caller which happened. An
  // existing key keeps its first spelling.
  const bool existed = keys_.count(key) != 0;
  if (!existed) keys_[key].path = path;
  ++open_keys_;
  base::CreatedKey created;
  created.key = std::make_unique<FakeKey>(shared_from_this(), path);
  created.existed = existed;
  return created;
}

}  // namespace fakes
