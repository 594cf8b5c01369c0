/*
 * Wraps a base::Registry so the capture can only read. OpenKey checks the requested access, opens
 * the key through the inner registry, logs the open to the shared CallLog and returns a
 * RecordingKey around the inner key. That key logs value-name lists and multi-string reads with
 * their outcome, and passes ReadString, ReadDword and Close straight through without logging them.
 * Every write, and CreateKey, is refused with the same error. ReadOf turns each outcome into a
 * RegistryRead and sorts a failure into missing, wrong type or other.
 */
#include "src/capture/recording_registry.h"

#include "common/base/system_error.h"

namespace capture {
namespace {

// A read with no error is ok. A failure is missing when the error is a not-exist one, and
// wrong_type when it is not missing and carries no base::SystemError. Its text is kept in either
// case.
RegistryRead ReadOf(RegistryRead::What what, const std::string& path, const base::Error& err) {
  RegistryRead r;
  r.what = what;
  r.path = path;
  r.ok = !err;
  if (err) {
    r.missing = base::IsNotExist(err);
    // The readers' own refusal of another value type carries no system code.
    r.wrong_type = !r.missing && err.Find<base::SystemError>() == nullptr;
    r.text = err.Text();
  }
  return r;
}

// Shared by the three write methods of the key and by CreateKey, so every refusal carries this one
// text.
base::Error Refused() { return base::NewError("the capture does not change the registry"); }

// Writes refused; reads recorded.
class RecordingKey final : public base::RegistryKey {
 public:
  RecordingKey(std::shared_ptr<CallLog> log, std::string path, std::unique_ptr<base::RegistryKey> inner)
      : log_(std::move(log)), path_(std::move(path)), inner_(std::move(inner)) {}

  base::Result<std::vector<std::string>> ValueNames() override {
    // The read is made first and logged afterwards, so the log holds the real result and the
    // caller gets that result unchanged.
    auto names = inner_->ValueNames();
    RegistryRead r = ReadOf(RegistryRead::What::kValueNames, path_, names.error());
    if (names.ok()) r.names = *names;
    log_->Registry(std::move(r));
    return names;
  }
  base::Result<std::vector<std::string>> ReadMultiString(const std::string& name) override {
    auto value = inner_->ReadMultiString(name);
    RegistryRead r = ReadOf(RegistryRead::What::kMultiString, path_, value.error());
    r.value = name;
    // Only the number of strings is logged, not their text. A failed read logs zero.
    r.strings = value.ok() ? value->size() : 0;
    log_->Registry(std::move(r));
    return value;
  }
  base::Result<std::string> ReadString(const std::string& name) override { return inner_->ReadString(name); }
  base::Result<uint32_t> ReadDword(const std::string& name) override { return inner_->ReadDword(name); }
  base::Error SetDword(const std::string&, uint32_t) override { return Refused(); }
  base::Error SetString(const std::string&, const std::string&) override { return Refused(); }
  base::Error DeleteSubKey(const std::string&) override { return Refused(); }
  base::Error Close() override { return inner_->Close(); }

 private:
  std::shared_ptr<CallLog> log_;
  std::string path_;
  std::unique_ptr<base::RegistryKey> inner_;
};

}  // namespace

base::Result<std::unique_ptr<base::RegistryKey>> RecordingRegistry::OpenKey(const std::string& path, uint32_t access) {
  // Read access in either registry view, nothing more.
  constexpr uint32_t kViews = base::kKeyWow64_64Key | 0x0200;
  // An access bit beyond read and the two view flags is refused before the inner registry is
  // touched, so such an open never reaches the log.
  if ((access & ~(base::kKeyRead | kViews)) != 0) return Refused();
  auto key = inner_->OpenKey(path, access);
  // The open is logged whether or not it succeeded, so a missing key appears as a kOpen entry with
  // missing set.
  log_->Registry(ReadOf(RegistryRead::What::kOpen, path, key.error()));
  if (!key.ok()) return key.error();
  // The wrapper gets the same log and the path the key was opened by, and that path tags each
  // later read of the key.
  return std::make_unique<RecordingKey>(log_, path, std::move(key).value());
}

base::Result<base::CreatedKey> RecordingRegistry::CreateKey(const std::string&, uint32_t) { return Refused(); }

}  // namespace capture
