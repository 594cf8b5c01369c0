#include "model/patching/installation_message.h"

#include "common/json/reader.h"
#include "common/json/writer.h"
#include "model/patching/json_values.h"

namespace patching {
namespace {

using internal::AppendBool;
using internal::AppendInt;
using internal::AppendTime;
using internal::AppendUuid;
using json::AppendString;

const json::Record<OSInstallationInputMessage>& InputRecord() {
  using M = OSInstallationInputMessage;
  static const json::Record<M> r("patching.OSInstallationInputMessage", {
      json::Field<M>("executionID", &M::ExecutionID),
      json::Field<M>("filePath", &M::FilePath),
      json::Field<M>("metadata", &M::Metadata),
  });
  return r;
}

const json::Record<OSPatchingMailboxMetadata>& MetadataRecord() {
  using M = OSPatchingMailboxMetadata;
  static const json::Record<M> r("patching.OSPatchingMailboxMetadata", {
      json::Field<M>("kb_article_id", &M::KBArticleID),
      json::Field<M>("update_id", &M::UpdateID, "uuid.UUID", &uuid::Parse),
      json::Field<M>("label", &M::Label),
      json::Field<M>("execution_id", &M::ExecutionID, "uuid.UUID", &uuid::Parse),
      json::Field<M>("mailbox_metadata_type", &M::MailboxMetadataType),
      json::Field<M>("on_demand", &M::OnDemand),
      json::Field<M>("patching_catchup", &M::PatchingCatchup),
      json::Field<M>("installer_type", &M::InstallerType),
      json::Field<M>("feature_update", &M::FeatureUpdate),
      json::Field<M>("feature_update_finalization", &M::FeatureUpdateFinalization),
      json::Field<M>("version", &M::Version),
  });
  return r;
}

template <class T>
std::string EncodeOne(const T& v) {
  std::string out;
  AppendJson(out, v);
  return out;
}

}  // namespace

void AppendJson(std::string& out, const OSInstallationInputMessage& v) {
  out += "{\"executionID\":";
  AppendString(out, v.ExecutionID);
  out += ",\"filePath\":";
  AppendString(out, v.FilePath);
  out += ",\"metadata\":";
  AppendString(out, v.Metadata);
  out += '}';
}

void AppendJson(std::string& out, const OSPatchingMailboxMetadata& v) {
  out += "{\"kb_article_id\":";
  AppendString(out, v.KBArticleID);
  out += ",\"update_id\":";
  AppendUuid(out, v.UpdateID);
  out += ",\"label\":";
  AppendString(out, v.Label);
  out += ",\"execution_id\":";
  AppendUuid(out, v.ExecutionID);
  out += ",\"mailbox_metadata_type\":";
  AppendInt(out, v.MailboxMetadataType);
  out += ",\"on_demand\":";
  AppendBool(out, v.OnDemand);
  out += ",\"patching_catchup\":";
  AppendBool(out, v.PatchingCatchup);
  out += ",\"installer_type\":";
  AppendString(out, v.InstallerType);
  out += ",\"feature_update\":";
  AppendBool(out, v.FeatureUpdate);
  out += ",\"feature_update_finalization\":";
  AppendBool(out, v.FeatureUpdateFinalization);
  out += ",\"version\":";
  AppendString(out, v.Version);
  out += '}';
}

void AppendJson(std::string& out, const OSInstallationResponseMessage& v) {
  out += "{\"executionID\":";
  AppendString(out, v.ExecutionID);
  out += ",\"status\":";
  AppendString(out, v.Status);
  out += ",\"stdout\":";
  AppendString(out, v.Stdout);
  out += ",\"stderr\":";
  AppendString(out, v.Stderr);
  out += ",\"downloadError\":";
  AppendString(out, v.DownloadError);
  out += ",\"metadata\":";
  AppendString(out, v.Metadata);
  out += ",\"timestampUTC\":";
  AppendTime(out, v.TimestampUTC);
  out += '}';
}

std::string Encode(const OSInstallationInputMessage& v) { return EncodeOne(v); }
std::string Encode(const OSPatchingMailboxMetadata& v) { return EncodeOne(v); }
std::string Encode(const OSInstallationResponseMessage& v) { return EncodeOne(v); }

base::Result<OSInstallationInputMessage> DecodeOSInstallationInputMessage(std::string_view text) {
  base::Result<OSInstallationInputMessage> r;
  r.error = json::Decode(text, json::ParseMode::kWholeText, InputRecord(), &r.value);
  return r;
}

base::Result<OSPatchingMailboxMetadata> DecodeOSPatchingMailboxMetadata(std::string_view text) {
  base::Result<OSPatchingMailboxMetadata> r;
  r.error = json::Decode(text, json::ParseMode::kWholeText, MetadataRecord(), &r.value);
  return r;
}

}  // namespace patching
