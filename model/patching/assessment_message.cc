#include "model/patching/assessment_message.h"

#include "common/json/writer.h"
#include "model/patching/json_values.h"

namespace patching {

using internal::AppendBool;
using internal::AppendInt;
using internal::AppendList;
using internal::AppendTime;
using internal::AppendUuid;
using json::AppendString;

void AppendJson(std::string& out, const ExecutionContext& v) {
  out += "{\"executionError\":";
  AppendString(out, v.ExecutionError);
  out += ",\"execDurationMillis\":";
  AppendInt(out, v.DurationMillis);
  out += ",\"timedOut\":";
  AppendBool(out, v.TimedOut);
  out += '}';
}

void AppendJson(std::string& out, const Classification& v) {
  out += "{\"ID\":";
  AppendUuid(out, v.ID);
  out += ",\"Name\":";
  AppendString(out, v.Name);
  out += '}';
}

void AppendJson(std::string& out, const RebootBehavior& v) {
  out += "{\"ID\":";
  AppendInt(out, v.ID);
  out += ",\"Name\":";
  AppendString(out, v.Name);
  out += '}';
}

void AppendJson(std::string& out, const AssessmentPatchDetails& v) {
  out += "{\"updateID\":";
  AppendUuid(out, v.UpdateID);
  out += ",\"kbArticleID\":";
  AppendString(out, v.KBArticleID);
  out += ",\"title\":";
  AppendString(out, v.Title);
  out += ",\"classification\":";
  AppendJson(out, v.Classification);
  out += ",\"rebootBehavior\":";
  AppendJson(out, v.RebootBehavior);
  out += ",\"lastModifiedDate\":";
  AppendTime(out, v.LastModifiedDate);
  out += ",\"msrcNumber\":";
  AppendString(out, v.MsrcNumber);
  out += ",\"msrcSeverity\":";
  AppendString(out, v.MsrcSeverity);
  out += ",\"pendingReboot\":";
  AppendBool(out, v.PendingReboot);
  out += ",\"browseOnly\":";
  AppendBool(out, v.BrowseOnly);
  out += ",\"version\":";
  AppendString(out, v.Version);
  out += ",\"label\":";
  AppendString(out, v.Label);
  out += ",\"size\":";
  AppendString(out, v.Size);
  out += ",\"recommended\":";
  AppendString(out, v.Recommended);
  out += ",\"action\":";
  AppendString(out, v.Action);
  out += ",\"patchInstallationDate\":";
  AppendTime(out, v.PatchInstallationDate);
  out += ",\"patchInstalledBy\":";
  AppendString(out, v.PatchInstalledBy);
  out += '}';
}

void AppendJson(std::string& out, const HistoricalPatchDetails& v) {
  out += "{\"updateID\":";
  AppendUuid(out, v.UpdateID);
  out += ",\"title\":";
  AppendString(out, v.Title);
  out += ",\"patchInstallationDate\":";
  AppendTime(out, v.PatchInstallationDate);
  out += ",\"patchInstalledBy\":";
  AppendString(out, v.PatchInstalledBy);
  out += '}';
}

void AppendJson(std::string& out, const OSUpgradeDetails& v) {
  out += "{\"productVersion\":";
  AppendString(out, v.ProductVersion);
  out += ",\"title\":";
  AppendString(out, v.Title);
  out += ",\"version\":";
  AppendString(out, v.Version);
  out += '}';
}

void AppendJson(std::string& out, const AssessmentMessage& v) {
  auto record = [](std::string& o, const auto& item) { AppendJson(o, item); };
  out += "{\"executionContext\":";
  AppendJson(out, v.ExecutionContext);
  out += ",\"installedPatches\":";
  AppendList(out, v.InstalledPatches.get(), record);
  out += ",\"missingPatches\":";
  AppendList(out, v.MissingPatches.get(), record);
  out += ",\"historicalPatches\":";
  AppendList(out, v.HistoricalPatches.get(), record);
  out += ",\"osUpgradeInfo\":";
  AppendJson(out, v.OSUpgradeInfo);
  out += ",\"assessmentDate\":";
  AppendTime(out, v.AssessmentDate);
  out += ",\"pendingRebootPatches\":";
  AppendList(out, v.PendingRebootPatches ? &*v.PendingRebootPatches : nullptr,
             [](std::string& o, const std::string& s) { AppendString(o, s); });
  out += '}';
}

namespace {

template <class T>
std::string EncodeOne(const T& v) {
  std::string out;
  AppendJson(out, v);
  return out;
}

// Room for the encoded message, so that a large reply is written into one
// allocation: fixed text per record plus its texts, with slack for escapes.
size_t EstimateSize(const AssessmentMessage& m) {
  constexpr size_t kPatchFixed = 520;    // keys, punctuation, UUIDs, times
  constexpr size_t kHistoryFixed = 170;
  size_t n = 512 + m.ExecutionContext.ExecutionError.size();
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
    for (const auto& s : *m.PendingRebootPatches) n += s.size() + 3;
  }
  return n + n / 8;
}

}  // namespace

std::string Encode(const ExecutionContext& v) { return EncodeOne(v); }
std::string Encode(const Classification& v) { return EncodeOne(v); }
std::string Encode(const RebootBehavior& v) { return EncodeOne(v); }
std::string Encode(const AssessmentPatchDetails& v) { return EncodeOne(v); }
std::string Encode(const HistoricalPatchDetails& v) { return EncodeOne(v); }
std::string Encode(const OSUpgradeDetails& v) { return EncodeOne(v); }
std::string Encode(const AssessmentMessage& v) {
  std::string out;
  out.reserve(EstimateSize(v));
  AppendJson(out, v);
  return out;
}

}  // namespace patching
