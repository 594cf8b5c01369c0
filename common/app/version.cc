/*
 * Builds the version record from the process's metadata and turns it into compact JSON through a
 * field table whose order fixes the key order. CreateVersion feeds EncodeVersion, and WriteVersion
 * chains the two into a single write.
 */
#include "common/app/version.h"

#include "common/base/status_macros.h"
#include "common/json/record.h"

namespace app {

base::Result<Version> CreateVersion() {
  const MetadataRead read = GetMetadata();
  // GetMetadata reports the decoding error only on its first call, so only the first CreateVersion
  // in a process can fail this way.
  RETURN_IF_ERROR(read.decode_error);
  const Metadata& metadata = read.metadata;
  Version v;
  v.Name = metadata.StringInfo.Filename;
  v.FileVersion = metadata.FixedInfo.FileVersion.String();
  v.ProductVersion = metadata.StringInfo.ProductVersion;
  v.BuildSHA = metadata.BuildSHA;
  v.CompiledOn = metadata.CompiledOn;
  v.RunningSince = metadata.RunningSince;
  return v;
}

namespace {

void AppendTime(std::string& out, const base::Time& t) {
  out += '"';
  t.AppendRfc3339Nano(out);
  out += '"';
}

const json::Record<Version>& VersionRecord() {
  using M = Version;
  // Allocated once and never deleted. The fields below set the JSON key order, and LastModifiedOn,
  // which CreateVersion does not fill, is written as the zero time.
  static const json::Record<M>& r = *new json::Record<M>("app.Version", {
      json::Field<M>("name", &M::Name),
      json::Field<M>("file_version", &M::FileVersion),
      json::Field<M>("product_version", &M::ProductVersion),
      json::Field<M>::Written("lastModifiedOn", &M::LastModifiedOn, &AppendTime),
      json::Field<M>("build_sha", &M::BuildSHA),
      json::Field<M>::Written("compiled_on", &M::CompiledOn, &AppendTime),
      json::Field<M>::Written("running_since", &M::RunningSince, &AppendTime),
  });
  return r;
}

}  // namespace

std::string EncodeVersion(const Version& v) { return json::Encode(VersionRecord(), v); }

base::Error WriteVersion(const WriteFunc& write) {
  ASSIGN_OR_RETURN(auto version, CreateVersion());
  return write(EncodeVersion(version));
}

}  // namespace app
