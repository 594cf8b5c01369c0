/*
 * Builds the JSON binding tables of the assessment reply and its nested records, and encodes each
 * record with them. Each table is made once, on first use. Nested tables come by reference from
 * their own functions, so the message table pulls in the patch, classification, reboot, history
 * and upgrade tables. Encoding a whole message first reserves an estimated size, then appends into
 * that one string.
 */
#include "model/patching/assessment_message.h"

#include "model/patching/json_values.h"

namespace patching {

using internal::AppendTime;
using internal::AppendUuid;

const json::Record<ExecutionContext>& ExecutionContextRecord() {
  using M = ExecutionContext;
  // The table is created on the first call and never freed, so the returned reference stays valid
  // for the rest of the program.
  static const json::Record<M>& r = *new json::Record<M>("patching.ExecutionContext", {
      json::Field<M>("executionError", &M::ExecutionError),
      json::Field<M>("execDurationMillis", &M::DurationMillis),
      json::Field<M>("timedOut", &M::TimedOut),
  });
  return r;
}

const json::Record<Classification>& ClassificationRecord() {
  using M = Classification;
  // A Written field is emitted by the given writer; here AppendUuid writes the ID.
  static const json::Record<M>& r = *new json::Record<M>("patching.Classification", {
      json::Field<M>::Written("ID", &M::ID, &AppendUuid),
      json::Field<M>("Name", &M::Name),
  });
  return r;
}

const json::Record<RebootBehavior>& RebootBehaviorRecord() {
  using M = RebootBehavior;
  static const json::Record<M>& r = *new json::Record<M>("patching.RebootBehavior", {
      json::Field<M>("ID", &M::ID),
      json::Field<M>("Name", &M::Name),
  });
  return r;
}

const json::Record<AssessmentPatchDetails>& AssessmentPatchDetailsRecord() {
  using M = AssessmentPatchDetails;
  // The encoded object follows this list's order, so reordering entries reorders the keys in the
  // output.
  static const json::Record<M>& r = *new json::Record<M>("patching.AssessmentPatchDetails", {
      json::Field<M>::Written("updateID", &M::UpdateID, &AppendUuid),
      json::Field<M>("kbArticleID", &M::KBArticleID),
      json::Field<M>("title", &M::Title),
      json::Field<M>("classification", &M::Classification, ClassificationRecord()),
      json::Field<M>("rebootBehavior", &M::RebootBehavior, RebootBehaviorRecord()),
      json::Field<M>::Written("lastModifiedDate", &M::LastModifiedDate, &AppendTime),
      json::Field<M>("msrcNumber", &M::MsrcNumber),
      json::Field<M>("msrcSeverity", &M::MsrcSeverity),
      json::Field<M>("pendingReboot", &M::PendingReboot),
      json::Field<M>("browseOnly", &M::BrowseOnly),
      json::Field<M>("version", &M::Version),
      json::Field<M>("label", &M::Label),
      json::Field<M>("size", &M::Size),
      json::Field<M>("recommended", &M::Recommended),
      json::Field<M>("action", &M::Action),
      json::Field<M>::Written("patchInstallationDate", &M::PatchInstallationDate, &AppendTime),
      json::Field<M>("patchInstalledBy", &M::PatchInstalledBy),
  });
  return r;
}

const json::Record<HistoricalPatchDetails>& HistoricalPatchDetailsRecord() {
  using M = HistoricalPatchDetails;
  static const json::Record<M>& r = *new json::Record<M>("patching.HistoricalPatchDetails", {
      json::Field<M>::Written("updateID", &M::UpdateID, &AppendUuid),
      json::Field<M>("title", &M::Title),
      json::Field<M>::Written("patchInstallationDate", &M::PatchInstallationDate, &AppendTime),
      json::Field<M>("patchInstalledBy", &M::PatchInstalledBy),
  });
  return r;
}

const json::Record<OSUpgradeDetails>& OSUpgradeDetailsRecord() {
  using M = OSUpgradeDetails;
  static const json::Record<M>& r = *new json::Record<M>("patching.OSUpgradeDetails", {
      json::Field<M>("productVersion", &M::ProductVersion),
      json::Field<M>("title", &M::Title),
      json::Field<M>("version", &M::Version),
  });
  return r;
}

namespace {

// Room for the encoded message, so that a large reply is written into one
// allocation: fixed text per record plus its texts, with slack for escapes.
size_t EstimateSize(const AssessmentMessage& m) {
  constexpr size_t kPatchFixed = 520;    // keys, punctuation, UUIDs, times
  constexpr size_t kHistoryFixed = 170;
  size_t n = 512 + m.ExecutionContext.ExecutionError.size();
  // Installed and missing patches share one loop through pointers to both lists; an absent list
  // adds nothing.
  for (const AssessmentPatchList* list : {&m.InstalledPatches, &m.MissingPatches}) {
    if (!*list) continue;
    for (const auto& p : **list) {
      n += kPatchFixed + p.KBArticleID.size() + p.Title.size() + p.Classification.Name.size() +
           p.RebootBehavior.Name.size() + p.MsrcNumber.size() + p.MsrcSeverity.size() +
           p.Version.size() + p.Label.size() + p.Size.size() + p.Recommended.size() +
           p.Action.size() + p.PatchInstalledBy.size();
    }
  }
  if (m.HistoricalPatches) {
    for (const auto& h : *m.HistoricalPatches) {
      n += kHistoryFixed + h.Title.size() + h.PatchInstalledBy.size();
    }
  }
  if (m.PendingRebootPatches) {
    // Each pending-reboot text adds its two quotes and a comma.
    for (const auto& s : *m.PendingRebootPatches) n += s.size() + 3;
  }
  // An eighth more is added as slack for escapes. For example, one patch with empty texts gives
  // 512 + 520 = 1032, plus 129, so 1161 bytes.
  return n + n / 8;
}

}  // namespace

const json::Record<AssessmentMessage>& AssessmentMessageRecord() {
  using M = AssessmentMessage;
  // Absent lists are written as null through List; Texts does the same for the list of plain
  // strings.
  static const json::Record<M>& r = *new json::Record<M>("patching.AssessmentMessage", {
      json::Field<M>("executionContext", &M::ExecutionContext, ExecutionContextRecord()),
      json::Field<M>::List("installedPatches", &M::InstalledPatches, AssessmentPatchDetailsRecord()),
      json::Field<M>::List("missingPatches", &M::MissingPatches, AssessmentPatchDetailsRecord()),
      json::Field<M>::List("historicalPatches", &M::HistoricalPatches, HistoricalPatchDetailsRecord()),
      json::Field<M>("osUpgradeInfo", &M::OSUpgradeInfo, OSUpgradeDetailsRecord()),
      json::Field<M>::Written("assessmentDate", &M::AssessmentDate, &AppendTime),
      json::Field<M>::Texts("pendingRebootPatches", &M::PendingRebootPatches),
  });
  return r;
}

// Records other than the message are encoded without a size estimate.
std::string Encode(const ExecutionContext& v) { return json::Encode(ExecutionContextRecord(), v); }
std::string Encode(const Classification& v) { return json::Encode(ClassificationRecord(), v); }
std::string Encode(const RebootBehavior& v) { return json::Encode(RebootBehaviorRecord(), v); }
std::string Encode(const AssessmentPatchDetails& v) {
  return json::Encode(AssessmentPatchDetailsRecord(), v);
}
std::string Encode(const HistoricalPatchDetails& v) {
  return json::Encode(HistoricalPatchDetailsRecord(), v);
}
std::string Encode(const OSUpgradeDetails& v) { return json::Encode(OSUpgradeDetailsRecord(), v); }
std::string Encode(const AssessmentMessage& v) {
  std::string out;
  // The reserve only sizes the buffer; a longer message is still encoded in full as the string
  // grows.
  out.reserve(EstimateSize(v));
  json::Append(out, AssessmentMessageRecord(), v);
  return out;
}

}  // namespace patching
