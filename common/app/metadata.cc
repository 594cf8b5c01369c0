#include "common/app/metadata.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/app/build_settings.h"
#include "common/base/format.h"

namespace app {
namespace {

using Json = nlohmann::json;

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The member for `key`: the exact key, else one that differs only in case.
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find(key); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (EqualFold(it.key(), key)) return &it.value();
  }
  return nullptr;
}

base::Error ReadText(const Json& object, std::string_view key, std::string& out) {
  const Json* v = Member(object, key);
  if (v == nullptr || v->is_null()) return {};
  if (!v->is_string()) return base::Errorf("version document: %s is not a text", key);
  out = v->get<std::string>();
  return {};
}

base::Error ReadVersion(const Json& object, std::string_view key, SymanticVersion& out) {
  const Json* v = Member(object, key);
  if (v == nullptr || v->is_null()) return {};
  int* fields[] = {&out.Major, &out.Minor, &out.Patch, &out.Build};
  const char* names[] = {"major", "minor", "patch", "build"};
  for (int i = 0; i < 4; ++i) {
    const Json* n = Member(*v, names[i]);
    if (n == nullptr || n->is_null()) continue;
    if (!n->is_number_integer()) return base::Errorf("version document: %s.%s is not an integer", key, names[i]);
    *fields[i] = n->get<int>();
  }
  return {};
}

}  // namespace

std::string SymanticVersion::String() const {
  return base::Sprintf("%v.%v.%v.%v", Major, Minor, Patch, Build);
}

base::Error DecodeVersionDocument(std::string_view document, Metadata& out) {
  const Json doc = Json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return base::NewError("version document is not a JSON object");
  if (const Json* fixed = Member(doc, "FixedFileInfo")) {
    if (auto err = ReadVersion(*fixed, "FileVersion", out.FixedInfo.FileVersion)) return err;
    if (auto err = ReadVersion(*fixed, "ProductVersion", out.FixedInfo.ProductVersion)) return err;
    if (auto err = ReadText(*fixed, "FileType", out.FixedInfo.FileType)) return err;
  }
  if (const Json* strings = Member(doc, "StringFileInfo")) {
    StringFileInfo& s = out.StringInfo;
    const std::pair<const char*, std::string*> keys[] = {
        {"FileDescription", &s.Description}, {"LegalCopyright", &s.Copyright},
        {"OriginalFilename", &s.Filename},   {"ProductVersion", &s.ProductVersion},
        {"ProductName", &s.ProductName}};
    for (const auto& [key, field] : keys) {
      if (auto err = ReadText(*strings, key, *field)) return err;
    }
  }
  return {};
}

base::Time ParseCompileTime(std::string_view text) {
  auto [time, err] = base::ParseRfc1123Z(text);
  if (!err) return time;
  const std::string line = err.Text() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return base::Time::Now();
}

base::Result<Metadata> GetMetadata() {
  static std::once_flag once;
  static Metadata metadata;
  static base::Error first_error;
  bool first = false;
  std::call_once(once, [&] {
    metadata.CompiledOn = ParseCompileTime(build::kCompileTime);
    metadata.RunningSince = base::Time::NowLocal();
    metadata.BuildSHA = build::kBuildSha;
    first_error = DecodeVersionDocument(build::kVersionDocument, metadata);
    first = true;
  });
  // Only the call that built the record reports the document's decoding error.
  return {metadata, first ? first_error : base::Error()};
}

}  // namespace app
