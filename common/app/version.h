#pragma once
// The version record that the "Version" command prints.

#include <functional>
#include <string>
#include <string_view>

#include "common/app/metadata.h"

namespace app {

struct Version {
  std::string Name;
  std::string FileVersion;
  std::string ProductVersion;
  base::Time LastModifiedOn;
  std::string BuildSHA;
  base::Time CompiledOn;
  base::Time RunningSince;
};

using WriteFunc = std::function<base::Error(std::string_view)>;

base::Result<Version> CreateVersion();
// Compact JSON, keys in field order, no trailing line break.
std::string EncodeVersion(const Version& version);
// Encodes the record and hands it to `write` in one call.
base::Error WriteVersion(const WriteFunc& write);

}  // namespace app
