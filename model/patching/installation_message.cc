/*
 * Binds each of the three patching records to a json::Record table that is built on first use and
 * kept for the whole process, then encodes and decodes through those tables. Encode writes the
 * fields in table order. Each decoder reads one whole JSON text. DecodeOSPatchingMailboxMetadata
 * goes through DecodeOSPatchingMailboxMetadataInto, so both share one decoding path. The two UUID
 * fields are read with uuid::Parse and written with AppendUuid. The reply's timestamp is bound
 * only with a writer, AppendTime.
 */
#include "model/patching/installation_message.h"

#include "common/base/status_macros.h"
#include "common/json/reader.h"
#include "model/patching/json_values.h"

namespace patching {

const json::Record<OSInstallationInputMessage>& OSInstallationInputMessageRecord() {
  using M = OSInstallationInputMessage;
  // The table is allocated with new and never deleted, so the returned reference stays valid even
  // during static destruction. The language guarantees that the function-local static is
  // initialised once, even under concurrent first calls.
  static const json::Record<M>& r = *new json::Record<M>("patching.OSInstallationInputMessage", {
      json::Field<M>("executionID", &M::ExecutionID),
      json::Field<M>("filePath", &M::FilePath),
      json::Field<M>("metadata", &M::Metadata),
  });
  return r;
}

const json::Record<OSPatchingMailboxMetadata>& OSPatchingMailboxMetadataRecord() {
  using M = OSPatchingMailboxMetadata;
  using internal::AppendUuid;
  // The order of the fields here is the order in which Encode writes the keys. The type name
  // "uuid.UUID" is the one that type errors for these two fields report.
  static const json::Record<M>& r = *new json::Record<M>("patching.OSPatchingMailboxMetadata", {
      json::Field<M>("kb_article_id", &M::KBArticleID),
      json::Field<M>("update_id", &M::UpdateID, "uuid.UUID", &uuid::Parse, &AppendUuid),
      json::Field<M>("label", &M::Label),
      json::Field<M>("execution_id", &M::ExecutionID, "uuid.UUID", &uuid::Parse, &AppendUuid),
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

const json::Record<OSInstallationResponseMessage>& OSInstallationResponseMessageRecord() {
  using M = OSInstallationResponseMessage;
  // ExecutionID and Metadata are written back as given, so the reply echoes the input's strings.
  static const json::Record<M>& r = *new json::Record<M>("patching.OSInstallationResponseMessage", {
      json::Field<M>("executionID", &M::ExecutionID),
      json::Field<M>("status", &M::Status),
      json::Field<M>("stdout", &M::Stdout),
      json::Field<M>("stderr", &M::Stderr),
      json::Field<M>("downloadError", &M::DownloadError),
      json::Field<M>("metadata", &M::Metadata),
      json::Field<M>::Written("timestampUTC", &M::TimestampUTC, &internal::AppendTime),
  });
  return r;
}

std::string Encode(const OSInstallationInputMessage& v) {
  return json::Encode(OSInstallationInputMessageRecord(), v);
}
std::string Encode(const OSPatchingMailboxMetadata& v) {
  return json::Encode(OSPatchingMailboxMetadataRecord(), v);
}
std::string Encode(const OSInstallationResponseMessage& v) {
  return json::Encode(OSInstallationResponseMessageRecord(), v);
}

base::Result<OSInstallationInputMessage> DecodeOSInstallationInputMessage(std::string_view text) {
  OSInstallationInputMessage message;
  // On failure the error is returned instead of the record, and the partly filled message is
  // dropped.
  RETURN_IF_ERROR(json::Decode(text, json::ParseMode::kWholeText, OSInstallationInputMessageRecord(), &message));
  return message;
}

base::Result<OSPatchingMailboxMetadata> DecodeOSPatchingMailboxMetadata(std::string_view text) {
  OSPatchingMailboxMetadata message;
  // The record starts default-constructed, so fields that are absent from the text keep their zero
  // values.
  RETURN_IF_ERROR(DecodeOSPatchingMailboxMetadataInto(text, &message));
  return message;
}

base::Error DecodeOSPatchingMailboxMetadataInto(std::string_view text, OSPatchingMailboxMetadata* out) {
  // out is not reset here, so a caller that reuses a record keeps any fields the text does not
  // set.
  return json::Decode(text, json::ParseMode::kWholeText, OSPatchingMailboxMetadataRecord(), out);
}

}  // namespace patching
