/*
 * Reads the Windows registry signs of a pending reboot and applies them to an assessment's patch
 * lists. ReadPendingIDs takes the update ids from the Windows Update key or else the servicing
 * key; MarkPendingReboots then copies the latest history entry onto installed patches, sets
 * PendingReboot on patches whose id is in that list, appends a marker for each further key check
 * that holds, and logs one INFO line built by PendingRebootSigns. Each RebootChecker call opens
 * its one key with kKeyAccess.
 */
#include "src/microsoft/rebootpending/rebootpending.h"

#include <unordered_map>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/system_error.h"

namespace rebootpending {
namespace {

// The value names of `key_path`; none when the key does not exist.
base::Result<std::vector<std::string>> ValueNamesOrNone(const char* key_path,
                                                        const std::shared_ptr<base::Registry>& registry) {
  auto names = NewRebootChecker(key_path, registry).RebootPendingIDs();
  // Only a missing key becomes an empty list; any other failure, such as a denied open, is
  // returned to the caller.
  if (!names.ok() && base::IsNotExist(names.error())) return std::vector<std::string>();
  return names;
}

// Appends the marker of each further sign that holds.
PendingIDs AppendMarkers(logger::Log& log, const std::string& txid, const std::shared_ptr<base::Registry>& registry,
                         PendingIDs ids) {
  // The checks run in kExtraChecks order, so the markers follow any ids in that order. A check
  // that fails, a key that does not exist included, is logged at debug level and adds nothing.
  for (const ExtraCheck& check : kExtraChecks) {
    const base::Result<bool> present = NewRebootChecker(check.key_path, registry).CheckIfTheKeyExists();
    if (!present.ok()) {
      log.Debug(txid, "error while checking the key: %v", present.error());
      continue;
    }
    log.Debug(txid, "pending reboot flag identified at %s: %v", check.key_path, *present);
    if (*present) {
      // An absent list becomes a list at the first marker: nullopt ids with only the Session
      // Manager rename list readable give {"RebootPathSystemForRegExtend"}; when no check holds,
      // nullopt stays nullopt.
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

// Zero gives no suffix, so a key without values appears by name alone; 1 gives " (1 update)" and 2
// gives " (2 updates)".
std::string Counted(size_t count, const Noun& noun) {
  if (count == 0) return "";
  return base::Sprintf(" (%d %s)", count, count == 1 ? noun.one : noun.many);
}

// A sign that a key exists, with the count of its values.
std::optional<std::string> KeySign(const std::shared_ptr<base::Registry>& registry, const char* key_path,
                                   const char* name, const Noun& noun) {
  // Any failure, a missing key included, means the sign does not hold; an existing key with no
  // values still yields its name.
  auto names_result = NewRebootChecker(key_path, registry).RebootPendingIDs();
  if (!names_result.ok()) return std::nullopt;
  auto names = std::move(names_result).value();
  return name + Counted(names.size(), noun);
}

// The rename list of the Session Manager, with its count of entries.
std::optional<std::string> RenameSign(const std::shared_ptr<base::Registry>& registry) {
  auto key_result = registry->OpenKey(kSessionManagerKey, kKeyAccess);
  if (!key_result.ok()) return std::nullopt;
  auto key = std::move(key_result).value();
  // All strings of the list are counted, empty ones included: four strings with one empty give "
  // (4 entries)".
  const auto entries = key->ReadMultiString(kPendingFileRenameOperations);
  (void)key->Close();  // only the list tells
  // A key without a readable multi-string rename list is no sign, even though the key exists.
  if (!entries.ok()) return std::nullopt;
  return kPendingFileRenameOperations + Counted(entries->size(), kEntries);
}

// True when `a` is strictly later than `b`.
bool After(const base::Time& a, const base::Time& b) {
  // Seconds are compared first and nanoseconds only when the seconds are equal; equal times give
  // false, which is what keeps the first of two tied history entries.
  return a.UnixSeconds() != b.UnixSeconds() ? a.UnixSeconds() > b.UnixSeconds() : a.Nanoseconds() > b.Nanoseconds();
}

void LogPendingRebootSigns(logger::Log& log, const std::string& txid, const std::vector<std::string>& signs) {
  if (signs.empty()) {
    log.Info(txid, "no sign of a pending reboot");
    return;
  }
  std::string joined;
  // Signs are joined with ", " in the order given, for example "pending reboot: A, B".
  for (const std::string& sign : signs) joined += (joined.empty() ? "" : ", ") + sign;
  log.Info(txid, "pending reboot: %s", joined);
}

}  // namespace

Filter NewRebootPendingFilter(std::vector<std::string> ids) { return Filter(std::move(ids)); }

void Filter::FilterRebootPendingPatches(std::vector<patching::AssessmentPatchDetails>& patches) const {
  std::unordered_map<std::string, patching::AssessmentPatchDetails*> by_id;
  // With two patches of the same id the map keeps the pointer to the later one, so only that patch
  // is marked. Pending ids with no patch, such as markers or differently cased text, change
  // nothing.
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
    // try_emplace keeps the first entry of an id; a later entry replaces it only when strictly
    // newer, so two entries dated day 5 keep the first.
    if (!inserted && After(entry.PatchInstallationDate, it->second->PatchInstallationDate)) it->second = &entry;
  }
  std::unordered_map<std::string, patching::AssessmentPatchDetails*> by_id;
  // As in the pending marking, only the last installed patch of a duplicated id receives the
  // history data; patches without history keep their fields.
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
  auto key_result = registry_->OpenKey(key_path_, kKeyAccess);
  if (!key_result.ok()) {
    const base::Error& open_err = key_result.error();
    // Wrapped, so that base::IsNotExist still tells a missing key.
    return base::Errorf("rebootPendingIDs: %w", open_err);
  }
  auto key = std::move(key_result).value();
  ASSIGN_OR_RETURN(auto names, key->ValueNames(), base::Errorf("rebootPendingIDs: %w", _));
  // A Close failure turns names that were already read into an error.
  if (base::Error close_err = key->Close()) return base::Errorf("rebootPendingIDs: %w", close_err);
  return names;
}

base::Result<bool> RebootChecker::CheckIfTheKeyExists() {
  const auto key = registry_->OpenKey(key_path_, kKeyAccess);
  // For the Session Manager key an open or read failure is returned as it came, without the "key
  // doesn't exists" prefix; an empty rename list still counts.
  if (key_path_ == kSessionManagerKey) {
    // Only the value tells; the strings themselves do not matter.
    RETURN_IF_ERROR(key);
    RETURN_IF_ERROR((*key)->ReadMultiString(kPendingFileRenameOperations));
  }
  if (!key.ok()) return base::Errorf("key doesn't exists: %w", key.error());
  if (base::Error close_err = (*key)->Close()) return base::Errorf("key doesn't exists: %w", close_err);
  // The function gives true or an error, never false.
  return true;
}

base::Result<PendingIDs> ReadPendingIDs(const std::shared_ptr<base::Registry>& registry) {
  // A RebootRequired key that exists with values wins outright; a missing one falls through to the
  // servicing key, and any other error is returned.
  ASSIGN_OR_RETURN(auto required, ValueNamesOrNone(kRebootRequiredKey, registry));
  if (!required.empty()) return required;

  auto pending_result = NewRebootChecker(kRebootPendingKey, registry).RebootPendingIDs();
  if (!pending_result.ok()) {
    const base::Error& pending_err = pending_result.error();
    // Both keys missing give an empty list, while a RebootPending key that exists without values
    // gives {"RebootPendingForReg"}.
    if (base::IsNotExist(pending_err)) return std::vector<std::string>{};
    return pending_err;
  }
  auto pending = std::move(pending_result).value();
  if (pending.empty()) return std::vector<std::string>{kRebootPendingForReg};
  return pending;
}

std::vector<std::string> PendingRebootSigns(const std::shared_ptr<base::Registry>& registry) {
  // kExtraChecks[1], the Session Manager key, is read through RenameSign instead, so that sign
  // counts its rename entries; each of the five is read independently of the others and of the
  // assessment's ids.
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
  // A nullopt list marks nothing here, but it is passed on unchanged to AppendMarkers.
  const Filter filter = NewRebootPendingFilter(ids.value_or(std::vector<std::string>{}));
  // The history is applied only when both lists are present; the marking of installed and of
  // missing patches each runs when its own list exists.
  if (details.InstalledPatches && details.HistoricalPatches) {
    Filter::FilterHistoryPatches(*details.InstalledPatches, *details.HistoricalPatches);
  }
  if (details.InstalledPatches) filter.FilterRebootPendingPatches(*details.InstalledPatches);
  if (details.MissingPatches) filter.FilterRebootPendingPatches(*details.MissingPatches);
  PendingIDs marked = AppendMarkers(log, txid, registry, std::move(ids));
  // The signs are read from the registry again here, independently of `ids`, so the log line can
  // name signs the list does not carry.
  LogPendingRebootSigns(log, txid, PendingRebootSigns(registry));
  return marked;
}

}  // namespace rebootpending
