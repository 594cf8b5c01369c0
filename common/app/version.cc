#include "common/app/version.h"

#include "common/json/writer.h"

namespace app {

base::Result<Version> CreateVersion() {
  auto [metadata, err] = GetMetadata();
  if (err) return {Version{}, err};
  Version v;
  v.Name = metadata.StringInfo.Filename;
  v.FileVersion = metadata.FixedInfo.FileVersion.String();
  v.ProductVersion = metadata.StringInfo.ProductVersion;
  v.BuildSHA = metadata.BuildSHA;
  v.CompiledOn = metadata.CompiledOn;
  v.RunningSince = metadata.RunningSince;
  return {v, {}};
}

std::string EncodeVersion(const Version& v) {
  std::string out;
  json::Writer w(out);
  w.BeginObject()
      .Key("name").String(v.Name)
      .Key("file_version").String(v.FileVersion)
      .Key("product_version").String(v.ProductVersion)
      .Key("lastModifiedOn").String(v.LastModifiedOn.FormatRfc3339Nano())
      .Key("build_sha").String(v.BuildSHA)
      .Key("compiled_on").String(v.CompiledOn.FormatRfc3339Nano())
      .Key("running_since").String(v.RunningSince.FormatRfc3339Nano())
      .EndObject();
  return out;
}

base::Error WriteVersion(const WriteFunc& write) {
  auto [version, err] = CreateVersion();
  if (err) return err;
  return write(EncodeVersion(version));
}

}  // namespace app
