#pragma once
// Build metadata: the version document fixed at build time, the compile time
// and the commit id, read once per process.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/time.h"

namespace app {

struct SymanticVersion {
  int Major = 0;
  int Minor = 0;
  int Patch = 0;
  int Build = 0;
  // "1.0.991.0"
  std::string String() const;
};

struct FixedFileInfo {
  SymanticVersion FileVersion;
  SymanticVersion ProductVersion;
  std::string FileType;
};

struct StringFileInfo {
  std::string Description;
  std::string Copyright;
  std::string Filename;
  std::string ProductVersion;
  std::string ProductName;
};

struct Metadata {
  FixedFileInfo FixedInfo;  // named apart from its type, as C++ requires
  StringFileInfo StringInfo;
  base::Time RunningSince;
  base::Time CompiledOn;
  std::string BuildSHA;
};

// The process's metadata, and the decoding error of the version document,
// which only the first call (the one that builds the record) reports. The
// record is there either way: such an error is not fatal.
struct MetadataRead {
  Metadata metadata;
  base::Error decode_error;
};
MetadataRead GetMetadata();

// Building blocks of GetMetadata, exposed for tests.
// Decodes a version document into `out` (keys also match ignoring case).
base::Error DecodeVersionDocument(std::string_view document, Metadata& out);
// Parses the compile time; on failure writes the parse error and a line break
// to standard output and answers the current time.
base::Time ParseCompileTime(std::string_view text);

}  // namespace app
