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
}  // namespace

std::string Encode(const ExecutionContext& v) { return EncodeOne(v); }
std::string Encode(const Classification& v) { return EncodeOne(v); }
std::string Encode(const RebootBehavior& v) { return EncodeOne(v); }
std::string Encode(const AssessmentPatchDetails& v) { return EncodeOne(v); }
std::string Encode(const HistoricalPatchDetails& v) { return EncodeOne(v); }
std::string Encode(const OSUpgradeDetails& v) { return EncodeOne(v); }
std::string Encode(const AssessmentMessage& v) { return EncodeOne(v); }

}  // namespace patching
