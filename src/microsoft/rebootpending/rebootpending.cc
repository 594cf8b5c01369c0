#include "src/microsoft/rebootpending/rebootpending.h"

#include <unordered_map>

#include "common/base/format.h"
#include "common/base/system_error.h"

namespace rebootpending {
namespace {

// The value names of `key_path`; none when the key does not exist.
base::Result<std::vector<std::string>> ValueNamesOrNone(const char* key_path,
                                                        const std::shared_ptr<base::Registry>& registry) {
  auto [names, err] = NewRebootChecker(key_path, registry).RebootPendingIDs();
  if (err && base::IsNotExist(err)) return {{}, {}};
  return {std::move(names), err};
}

// Appends the marker of each further sign that holds.
PendingIDs AppendMarkers(logger::Log& log, const std::string& txid, const std::shared_ptr<base::Registry>& registry,
                         PendingIDs ids) {
  for (const ExtraCheck& check : kExtraChecks) {
    auto [present, err] = NewRebootChecker(check.key_path, registry).CheckIfTheKeyExists();
    if (err) {
      log.Debug(txid, "error while checking the key: %v", err);
      continue;
    }
    log.Debug(txid, "pending reboot flag identified at %s: %v", check.key_path, present);
    if (present) {
      if (!ids) ids.emplace();
      ids->push_back(check.marker);
    }
  }
  return ids;
}

// What a sign holds, " (1 update)", " (2 updates)", or nothing when empty.
struct Noun {
  const char* one;
  const char* many;
};
constexpr Noun kUpdates{"update", "updates"};
constexpr Noun kValues{"value", "values"};
constexpr Noun kEntries{"entry", "entries"};

std::string Counted(size_t count, const Noun& noun) {
  if (count == 0) return "";
  return base::Sprintf(" (%d %s)", count, count == 1 ? noun.one : noun.many);
}

// A sign that a key exists, with the count of its values.
std::optional<std::string> KeySign(const std::shared_ptr<base::Registry>& registry, const char* key_path,
                                   const char* name, const Noun& noun) {
  auto [names, err] = NewRebootChecker(key_path, registry).RebootPendingIDs();
  if (err) return std::nullopt;
  return name + Counted(names.size(), noun);
}

// The rename list of the Session Manager, with its count of entries.
std::optional<std::string> RenameSign(const std::shared_ptr<base::Registry>& registry) {
  auto [key, open_err] = registry->OpenKey(kSessionManagerKey, kKeyAccess);
  if (open_err) return std::nullopt;
  auto [entries, err] = key->ReadMultiString(kPendingFileRenameOperations);
  (void)key->Close();  // only the list tells
  if (err) return std::nullopt;
  return kPendingFileRenameOperations + Counted(entries.size(), kEntries);
}

// True when `a` is strictly later than `b`.
bool After(const base::Time& a, const base::Time& b) {
  return a.UnixSeconds() != b.UnixSeconds() ? a.UnixSeconds() > b.UnixSeconds() : a.Nanoseconds() > b.Nanoseconds();
}

void LogPendingRebootSigns(logger::Log& log, const std::string& txid, const std::vector<std::string>& signs) {
  if (signs.empty()) {
    log.Info(txid, "no sign of a pending reboot");
    return;
  }
  std::string joined;
  for (const std::string& sign : signs) joined += (joined.empty() ? "" : ", ") + sign;
  log.Info(txid, "pending reboot: %s", joined);
}

}  // namespace

Filter NewRebootPendingFilter(std::vector<std::string> ids) { return Filter(std::move(ids)); }

void Filter::FilterRebootPendingPatches(std::vector<patching::AssessmentPatchDetails>& patches) const {
  std::unordered_map<std::string, patching::AssessmentPatchDetails*> by_id;
  for (auto& patch : patches) by_id[patch.UpdateID.ToString()] = &patch;  // the later one wins
  for (const std::string& id : pending_ids_) {
    if (auto it = by_id.find(id); it != by_id.end()) it->second->PendingReboot = true;
  }
}

void Filter::FilterHistoryPatches(std::vector<patching::AssessmentPatchDetails>& installed,
                                  const std::vector<patching::HistoricalPatchDetails>& history) {
  // The latest entry per update; on equal dates the earlier one in the list.
  std::unordered_map<std::string, const patching::HistoricalPatchDetails*> latest;
  for (const auto& entry : history) {
    auto [it, inserted] = latest.try_emplace(entry.UpdateID.ToString(), &entry);
    if (!inserted && After(entry.PatchInstallationDate, it->second->PatchInstallationDate)) it->second = &entry;
  }
  std::unordered_map<std::string, patching::AssessmentPatchDetails*> by_id;
  for (auto& patch : installed) by_id[patch.UpdateID.ToString()] = &patch;
  for (auto& [id, patch] : by_id) {
    if (auto it = latest.find(id); it != latest.end()) {
      patch->PatchInstalledBy = it->second->PatchInstalledBy;
      patch->PatchInstallationDate = it->second->PatchInstallationDate;
    }
  }
}

RebootChecker NewRebootChecker(std::string key_path, std::shared_ptr<base::Registry> registry) {
  return RebootChecker(std::move(key_path), std::move(registry));
}

base::Result<std::vector<std::string>> RebootChecker::RebootPendingIDs() {
  auto [key, open_err] = registry_->OpenKey(key_path_, kKeyAccess);
  if (open_err) {
    // Wrapped, so that base::IsNotExist still tells a missing key.
    return {{}, base::Errorf("rebootPendingIDs: %w", open_err)};
  }
  auto [names, names_err] = key->ValueNames();
  if (names_err) return {{}, base::Errorf("rebootPendingIDs: %w", names_err)};
  if (base::Error close_err = key->Close()) return {{}, base::Errorf("rebootPendingIDs: %w", close_err)};
  return {std::move(names), {}};
}

base::Result<bool> RebootChecker::CheckIfTheKeyExists() {
  auto [key, open_err] = registry_->OpenKey(key_path_, kKeyAccess);
  if (key_path_ == kSessionManagerKey) {
    // Only the value tells; the strings themselves do not matter.
    if (open_err) return {false, open_err};
    if (auto value = key->ReadMultiString(kPendingFileRenameOperations); value.error) return {false, value.error};
  }
  if (open_err) return {false, base::Errorf("key doesn't exists: %w", open_err)};
  if (base::Error close_err = key->Close()) return {false, base::Errorf("key doesn't exists: %w", close_err)};
  return {true, {}};
}

base::Result<PendingIDs> ReadPendingIDs(const std::shared_ptr<base::Registry>& registry) {
  auto [required, err] = ValueNamesOrNone(kRebootRequiredKey, registry);
  if (err) return {std::nullopt, err};
  if (!required.empty()) return {std::move(required), {}};

  auto [pending, pending_err] = NewRebootChecker(kRebootPendingKey, registry).RebootPendingIDs();
  if (pending_err) {
    if (base::IsNotExist(pending_err)) return {std::vector<std::string>{}, {}};
    return {std::nullopt, pending_err};
  }
  if (pending.empty()) return {std::vector<std::string>{kRebootPendingForReg}, {}};
  return {std::move(pending), {}};
}

std::vector<std::string> PendingRebootSigns(const std::shared_ptr<base::Registry>& registry) {
  const std::optional<std::string> found[] = {
      KeySign(registry, kRebootRequiredKey, "Auto Update\\RebootRequired", kUpdates),
      KeySign(registry, kRebootPendingKey, "Component Based Servicing\\RebootPending", kValues),
      KeySign(registry, kExtraChecks[0].key_path, "WOW6432Node Auto Update\\RebootRequired", kUpdates),
      RenameSign(registry),
      KeySign(registry, kExtraChecks[2].key_path, "WOW6432Node Component Based Servicing\\RebootPending", kValues),
  };
  std::vector<std::string> signs;
  for (const auto& sign : found) {
    if (sign) signs.push_back(*sign);
  }
  return signs;
}

PendingIDs MarkPendingReboots(logger::Log& log, const std::string& txid,
                              const std::shared_ptr<base::Registry>& registry, PendingIDs ids,
                              patching::PatchDetails& details) {
  const Filter filter = NewRebootPendingFilter(ids.value_or(std::vector<std::string>{}));
  if (details.InstalledPatches && details.HistoricalPatches) {
    Filter::FilterHistoryPatches(*details.InstalledPatches, *details.HistoricalPatches);
  }
  if (details.InstalledPatches) filter.FilterRebootPendingPatches(*details.InstalledPatches);
  if (details.MissingPatches) filter.FilterRebootPendingPatches(*details.MissingPatches);
  PendingIDs marked = AppendMarkers(log, txid, registry, std::move(ids));
  LogPendingRebootSigns(log, txid, PendingRebootSigns(registry));
  return marked;
}

}  // namespace rebootpending
