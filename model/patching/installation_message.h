#pragma once
// The records of one installation task: the task input, the metadata inside
// it and the reply. Encoding follows the rules in assessment_message.h.
//
// Decoding reads one whole JSON text (only white space may follow the value)
// and matches keys exactly, else ignoring letter case; unknown keys are
// ignored and missing keys or null leave the zero value. A value of the wrong
// JSON kind (or a "mailbox_metadata_type" outside 0-255) fails with a type
// error naming the field, e.g. "json: cannot unmarshal string into Go struct
// field OSPatchingMailboxMetadata.on_demand of type bool"; a UUID text that
// does not parse fails with the UUID parser's error ("invalid UUID length:
// 0" for ""); empty text fails with "unexpected end of JSON input". On error
// the returned record holds what was decoded before or around the failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/json/record.h"
#include "common/uuid/uuid.h"

namespace patching {

// The task input of the install and feature-update routes.
struct OSInstallationInputMessage {
  std::string ExecutionID;  // "executionID", returned unchanged in the reply
  std::string FilePath;     // "filePath", the downloaded package file
  // "metadata": JSON text of one OSPatchingMailboxMetadata; echoed byte for
  // byte in the reply, also when it does not decode.
  std::string Metadata;
};

// The task's metadata, decoded from OSInstallationInputMessage::Metadata.
struct OSPatchingMailboxMetadata {
  std::string KBArticleID;                 // "kb_article_id"
  uuid::UUID UpdateID;                     // "update_id"
  std::string Label;                       // "label"
  uuid::UUID ExecutionID;                  // "execution_id"
  uint8_t MailboxMetadataType = 0;         // "mailbox_metadata_type"
  bool OnDemand = false;                   // "on_demand"
  bool PatchingCatchup = false;            // "patching_catchup"
  std::string InstallerType;               // "installer_type": "WUAPI", "DISM" or ""
  bool FeatureUpdate = false;              // "feature_update"
  bool FeatureUpdateFinalization = false;  // "feature_update_finalization"
  std::string Version;                     // "version"
};

// The reply of the install and feature-update routes.
struct OSInstallationResponseMessage {
  std::string ExecutionID;    // "executionID"
  std::string Status;         // "status": "Success", "Failed" or "Ended"
  std::string Stdout;         // "stdout"
  std::string Stderr;         // "stderr"
  std::string DownloadError;  // "downloadError"
  std::string Metadata;       // "metadata", the input's text unchanged
  base::Time TimestampUTC;    // "timestampUTC"
};

// The binding tables of these records, for both directions
// (common/json/record.h).
const json::Record<OSInstallationInputMessage>& OSInstallationInputMessageRecord();
const json::Record<OSPatchingMailboxMetadata>& OSPatchingMailboxMetadataRecord();
const json::Record<OSInstallationResponseMessage>& OSInstallationResponseMessageRecord();

std::string Encode(const OSInstallationInputMessage& v);
std::string Encode(const OSPatchingMailboxMetadata& v);
std::string Encode(const OSInstallationResponseMessage& v);

base::Result<OSInstallationInputMessage> DecodeOSInstallationInputMessage(std::string_view text);
base::Result<OSPatchingMailboxMetadata> DecodeOSPatchingMailboxMetadata(std::string_view text);
// The same into `out`, which keeps the fields read before a failure: the
// install reply to a metadata that fails halfway is shaped by what was read.
base::Error DecodeOSPatchingMailboxMetadataInto(std::string_view text, OSPatchingMailboxMetadata* out);

}  // namespace patching
