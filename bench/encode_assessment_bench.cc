// Encoding an assessment reply with many patches: the plugin's encoder
// against nlohmann::ordered_json's dump of the same content, built beforehand.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "model/patching/assessment_message.h"

namespace {

// Fills the 16 bytes from n and the byte index; the same n always gives the same id.
uuid::UUID MakeId(uint32_t n) {
  uuid::UUID id;
  for (size_t i = 0; i < 16; ++i) id.bytes[i] = static_cast<uint8_t>((n * 2654435761u) >> (i % 4 * 8)) ^ static_cast<uint8_t>(i * 37);
  return id;
}

// The installed and history lists get one entry per patch; the missing list is engaged but stays
// empty, and engaging the optionals up front makes the later push_back calls through -> valid.
patching::AssessmentMessage MakeMessage(int count) {
  patching::AssessmentMessage m;
  m.InstalledPatches.emplace();
  m.MissingPatches.emplace();
  m.HistoricalPatches.emplace();
  m.PendingRebootPatches = std::vector<std::string>{};
  // A fixed date with a fraction of a second, so nanosecond formatting has digits to write.
  m.AssessmentDate = base::Time::FromUnix(1717000000, 123456000);
  for (int i = 0; i < count; ++i) {
    const std::string kb = std::to_string(5030000 + i);
    patching::AssessmentPatchDetails p;
    p.UpdateID = MakeId(static_cast<uint32_t>(i));
    p.KBArticleID = kb;
    p.Title = "2024-05 Cumulative Update for Windows 10 Version 22H2 for x64-based Systems (KB" + kb + ")";
    p.Classification = {MakeId(7), "Security Updates"};
    p.RebootBehavior = {2, "Can Request Reboot"};
    p.LastModifiedDate = base::Time::FromUnix(1715000000 + i, 0);
    p.MsrcNumber = "MS24-" + std::to_string(i % 100);
    // Patches with i divisible by 3 are "Unspecified", the other two in three "Important".
    p.MsrcSeverity = i % 3 ? "Important" : "Unspecified";
    // Every fifth patch is pending reboot and its id text also goes into PendingRebootPatches,
    // e.g. 10000 patches give 2000 entries.
    p.PendingReboot = i % 5 == 0;
    p.PatchInstallationDate = base::Time::FromUnix(1715500000 + i, 500000000);
    p.PatchInstalledBy = "UpdateOrchestrator";
    m.InstalledPatches->push_back(p);

    patching::HistoricalPatchDetails h;
    h.UpdateID = p.UpdateID;
    h.Title = p.Title;
    h.PatchInstallationDate = p.PatchInstallationDate;
    h.PatchInstalledBy = "Windows Defender Antivirus & Update <svc>";
    m.HistoricalPatches->push_back(h);
    if (p.PendingReboot) m.PendingRebootPatches->push_back(p.UpdateID.ToString());
  }
  return m;
}

// The same content as an ordered tree, keys in the reply's order.
nlohmann::ordered_json MakeTree(const patching::AssessmentMessage& m) {
  using J = nlohmann::ordered_json;
  // Keys are set in the reply's order, and ordered_json keeps insertion order, so dump writes them
  // in that order.
  auto patch = [](const patching::AssessmentPatchDetails& p) {
    J j;
    j["updateID"] = p.UpdateID.ToString();
    j["kbArticleID"] = p.KBArticleID;
    j["title"] = p.Title;
    j["classification"] = J{{"ID", p.Classification.ID.ToString()}, {"Name", p.Classification.Name}};
    j["rebootBehavior"] = J{{"ID", p.RebootBehavior.ID}, {"Name", p.RebootBehavior.Name}};
    j["lastModifiedDate"] = p.LastModifiedDate.FormatRfc3339Nano();
    j["msrcNumber"] = p.MsrcNumber;
    j["msrcSeverity"] = p.MsrcSeverity;
    j["pendingReboot"] = p.PendingReboot;
    j["browseOnly"] = p.BrowseOnly;
    j["version"] = p.Version;
    j["label"] = p.Label;
    j["size"] = p.Size;
    j["recommended"] = p.Recommended;
    j["action"] = p.Action;
    j["patchInstallationDate"] = p.PatchInstallationDate.FormatRfc3339Nano();
    j["patchInstalledBy"] = p.PatchInstalledBy;
    return j;
  };
  J root;
  root["executionContext"] = J{{"executionError", m.ExecutionContext.ExecutionError},
                               {"execDurationMillis", m.ExecutionContext.DurationMillis},
                               {"timedOut", m.ExecutionContext.TimedOut}};
  // Installed patches use the shared patch lambda; missing patches become an empty array, matching
  // the empty list in the message.
  J installed = J::array();
  for (const auto& p : *m.InstalledPatches) installed.push_back(patch(p));
  root["installedPatches"] = std::move(installed);
  root["missingPatches"] = J::array();
  J history = J::array();
  for (const auto& h : *m.HistoricalPatches) {
    J j;
    j["updateID"] = h.UpdateID.ToString();
    j["title"] = h.Title;
    j["patchInstallationDate"] = h.PatchInstallationDate.FormatRfc3339Nano();
    j["patchInstalledBy"] = h.PatchInstalledBy;
    history.push_back(std::move(j));
  }
  root["historicalPatches"] = std::move(history);
  // The upgrade info is written as three empty strings.
  root["osUpgradeInfo"] = J{{"productVersion", ""}, {"title", ""}, {"version", ""}};
  root["assessmentDate"] = m.AssessmentDate.FormatRfc3339Nano();
  root["pendingRebootPatches"] = *m.PendingRebootPatches;
  return root;
}

// The message is built before timing, so only Encode is measured; bytes processed is the last
// output's size times the iteration count, giving a throughput of encoded text.
void BM_EncodeAssessment(benchmark::State& state) {
  const patching::AssessmentMessage m = MakeMessage(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = patching::Encode(m);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_NlohmannDump(benchmark::State& state) {
  // The message and the tree are both built before timing, so only dump is measured against Encode
  // on the same content.
  const nlohmann::ordered_json tree = MakeTree(MakeMessage(static_cast<int>(state.range(0))));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = tree.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Both run on 10000 and 20000 patches so their times and rates compare directly.
BENCHMARK(BM_EncodeAssessment)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
