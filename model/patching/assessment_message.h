#pragma once
// The assessment reply and the records inside it. Plain data: the
// update-agent code fills the patch lists (patch_details.h), the
// pending-reboot step marks them in place, and the assessment handler moves
// them into the message and encodes it.
//
// Encoding (also for every record here on its own): one compact JSON object
// with every key always written, in the order of the fields below; texts
// escaped for the agent (<, >, & as \u003c \u003e \u0026, U+2028/U+2029
// escaped, each invalid UTF-8 byte as \ufffd); UUIDs in lower case; times in
// RFC 3339 with up to nine fraction digits, trailing zeros dropped, "Z" for
// UTC and "0001-01-01T00:00:00Z" for the zero time; an absent list as null
// and an empty one as []. Years outside 0000-9999 are not expected (the
// update agent's dates lie within 100-9999) and are written as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/time.h"
#include "common/json/record.h"
#include "common/uuid/uuid.h"

namespace patching {

// How one handling went; nested under "executionContext".
struct ExecutionContext {
  std::string ExecutionError;  // "executionError"
  int64_t DurationMillis = 0;  // "execDurationMillis", truncated milliseconds
  bool TimedOut = false;       // "timedOut"
};

// The update category of type "UpdateClassification".
struct Classification {
  uuid::UUID ID;     // "ID"
  std::string Name;  // "Name"
};

// 0 "Never Reboots", 1 "Always Requires Reboot", 2 "Can Request Reboot";
// 0 and "" when the behaviour cannot be read.
struct RebootBehavior {
  int32_t ID = 0;    // "ID"
  std::string Name;  // "Name"
};

// One installed or missing update.
struct AssessmentPatchDetails {
  uuid::UUID UpdateID;                      // "updateID"
  std::string KBArticleID;                  // "kbArticleID"
  std::string Title;                        // "title"
  patching::Classification Classification;  // "classification"
  patching::RebootBehavior RebootBehavior;  // "rebootBehavior"
  base::Time LastModifiedDate;              // "lastModifiedDate"
  std::string MsrcNumber;                   // "msrcNumber"
  std::string MsrcSeverity;                 // "msrcSeverity"
  bool PendingReboot = false;               // "pendingReboot"
  bool BrowseOnly = false;                  // "browseOnly"
  std::string Version;                      // "version", never filled
  std::string Label;                        // "label", never filled
  std::string Size;                         // "size", never filled
  std::string Recommended;                  // "recommended", never filled
  std::string Action;                       // "action", never filled
  base::Time PatchInstallationDate;         // "patchInstallationDate", zero without history
  std::string PatchInstalledBy;             // "patchInstalledBy"
};

// One successful entry of the update history.
struct HistoricalPatchDetails {
  uuid::UUID UpdateID;               // "updateID"
  std::string Title;                 // "title"
  base::Time PatchInstallationDate;  // "patchInstallationDate"
  std::string PatchInstalledBy;      // "patchInstalledBy"
};

// An available operating-system upgrade; always sent empty.
struct OSUpgradeDetails {
  std::string ProductVersion;  // "productVersion"
  std::string Title;           // "title"
  std::string Version;         // "version"
};

// A patch list that may be absent (encoded as null) or present and possibly
// empty (encoded as []).
using AssessmentPatchList = std::optional<std::vector<AssessmentPatchDetails>>;
using HistoricalPatchList = std::optional<std::vector<HistoricalPatchDetails>>;

// The body of the assessment reply. A failed assessment leaves the three
// patch lists absent (null) and carries its error in `ExecutionContext`.
struct AssessmentMessage {
  patching::ExecutionContext ExecutionContext;       // "executionContext"
  AssessmentPatchList InstalledPatches;              // "installedPatches"
  AssessmentPatchList MissingPatches;                // "missingPatches"
  HistoricalPatchList HistoricalPatches;             // "historicalPatches"
  OSUpgradeDetails OSUpgradeInfo;                    // "osUpgradeInfo"
  base::Time AssessmentDate;                         // "assessmentDate"
  std::optional<std::vector<std::string>> PendingRebootPatches;  // "pendingRebootPatches"
};

// The binding tables that name each record's keys (common/json/record.h);
// records that nest one of these use its table.
const json::Record<ExecutionContext>& ExecutionContextRecord();
const json::Record<Classification>& ClassificationRecord();
const json::Record<RebootBehavior>& RebootBehaviorRecord();
const json::Record<AssessmentPatchDetails>& AssessmentPatchDetailsRecord();
const json::Record<HistoricalPatchDetails>& HistoricalPatchDetailsRecord();
const json::Record<OSUpgradeDetails>& OSUpgradeDetailsRecord();
const json::Record<AssessmentMessage>& AssessmentMessageRecord();


std::string Encode(const ExecutionContext& v);
std::string Encode(const Classification& v);
std::string Encode(const RebootBehavior& v);
std::string Encode(const AssessmentPatchDetails& v);
std::string Encode(const HistoricalPatchDetails& v);
std::string Encode(const OSUpgradeDetails& v);
std::string Encode(const AssessmentMessage& v);

}  // namespace patching
