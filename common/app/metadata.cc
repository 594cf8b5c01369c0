/*
 * Decodes the build's version document into Metadata through static json::Record descriptions, one
 * per nested struct, and sets the compile time, start time and build hash. GetMetadata builds the
 * record once per process under std::call_once; every call returns that record, and only the
 * building call also gets the decoding error.
 */
#include "common/app/metadata.h"

#include <cstdio>
#include <mutex>

#include "common/app/build_settings.h"
#include "common/base/format.h"
#include "common/json/reader.h"

namespace app {
namespace {

// Keys also match ignoring case, so the document's "Major" fills "major".
const json::Record<SymanticVersion>& VersionRecord() {
  using F = json::Field<SymanticVersion>;
  // Made with new and never deleted, so no destructor runs for the record at exit.
  static const json::Record<SymanticVersion>& r = *new json::Record<SymanticVersion>("app.SymanticVersion", {
      F::GoInt("major", &SymanticVersion::Major),
      F::GoInt("minor", &SymanticVersion::Minor),
      F::GoInt("patch", &SymanticVersion::Patch),
      F::GoInt("build", &SymanticVersion::Build),
  });
  return r;
}

const json::Record<FixedFileInfo>& FixedRecord() {
  using F = json::Field<FixedFileInfo>;
  // FileVersion and ProductVersion both reuse the version record for their nested objects.
  static const json::Record<FixedFileInfo>& r = *new json::Record<FixedFileInfo>("app.FixedFileInfo", {
      F("FileVersion", &FixedFileInfo::FileVersion, VersionRecord()),
      F("ProductVersion", &FixedFileInfo::ProductVersion, VersionRecord()),
      F("FileType", &FixedFileInfo::FileType),
  });
  return r;
}

const json::Record<StringFileInfo>& StringsRecord() {
  using F = json::Field<StringFileInfo>;
  static const json::Record<StringFileInfo>& r = *new json::Record<StringFileInfo>("app.StringFileInfo", {
      F("FileDescription", &StringFileInfo::Description),
      F("LegalCopyright", &StringFileInfo::Copyright),
      F("OriginalFilename", &StringFileInfo::Filename),
      F("ProductVersion", &StringFileInfo::ProductVersion),
      F("ProductName", &StringFileInfo::ProductName),
  });
  return r;
}

// "VarFileInfo" has no field and is skipped like any unknown key.
const json::Record<Metadata>& MetadataRecord() {
  using F = json::Field<Metadata>;
  static const json::Record<Metadata>& r = *new json::Record<Metadata>("app.Metadata", {
      F("FixedFileInfo", &Metadata::FixedInfo, FixedRecord()),
      F("StringFileInfo", &Metadata::StringInfo, StringsRecord()),
  });
  return r;
}

}  // namespace

std::string SymanticVersion::String() const {
  return base::Sprintf("%v.%v.%v.%v", Major, Minor, Patch, Build);
}

base::Error DecodeVersionDocument(std::string_view document, Metadata& out) {
  // The whole text must be one JSON document read through the metadata record.
  return json::Decode(document, json::ParseMode::kWholeText, MetadataRecord(), &out);
}

// On a parse failure it writes the error text and a newline to standard output and uses the
// current time, so CompiledOn always gets a value.
base::Time ParseCompileTime(std::string_view text) {
  const base::Result<base::Time> time = base::ParseRfc1123Z(text);
  if (time.ok()) return *time;
  const std::string line = time.error().Text() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return base::Time::Now();
}

MetadataRead GetMetadata() {
  static std::once_flag once;
  static Metadata metadata;
  static base::Error first_error;
  // True only in the call whose lambda ran; concurrent callers wait in call_once and then see
  // false.
  bool first = false;
  std::call_once(once, [&] {
    metadata.CompiledOn = ParseCompileTime(build::kCompileTime);
    metadata.RunningSince = base::Time::NowLocal();
    metadata.BuildSHA = build::kBuildSha;
    // The compile time, start time and hash are set before decoding, so they hold their values
    // whatever the document contains.
    first_error = DecodeVersionDocument(build::kVersionDocument, metadata);
    first = true;
  });
  // Only the call that built the record reports the document's decoding error.
  return {metadata, first ? first_error : base::Error()};
}

}  // namespace app
