#pragma once
// The registry signs of a pending reboot and the marks they leave on the
// assessment's patch lists.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/registry.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/assessment_message.h"
#include "model/patching/patch_details.h"

namespace rebootpending {

// KEY_READ | KEY_WOW64_64KEY: the 64-bit view also from a 32-bit process.
inline constexpr uint32_t kKeyAccess = base::kKeyRead | base::kKeyWow64_64Key;
inline constexpr char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr char kPendingFileRenameOperations[] = "PendingFileRenameOperations";

// The keys whose value names are the pending-reboot ids, in the order they are
// read, and the marker of a second key that exists without values.
inline constexpr char kRebootRequiredKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
inline constexpr char kRebootPendingKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";
inline constexpr char kRebootPendingForReg[] = "RebootPendingForReg";

// The further signs of a pending reboot, in the order their markers follow
// the ids: a key that exists (for the Session Manager key, its rename list).
struct ExtraCheck {
  const char* key_path;
  const char* marker;
};
inline constexpr ExtraCheck kExtraChecks[] = {
    {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
     "WOWRebootRequiredForRegExtend"},
    {kSessionManagerKey, "RebootPathSystemForRegExtend"},
    {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending",
     "WOWRebootPendingForRegExtend"},
};

// Marks the updates whose ids are among the pending-reboot ids and copies
// the installation data of the history onto the installed updates. Both
// operations change the given lists in place. Ids compare in their canonical
// text form, with case.
class Filter {
 public:
  explicit Filter(std::vector<std::string> pending_ids) : pending_ids_(std::move(pending_ids)) {}

  void FilterRebootPendingPatches(std::vector<patching::AssessmentPatchDetails>& patches) const;
  static void FilterHistoryPatches(std::vector<patching::AssessmentPatchDetails>& installed,
                                   const std::vector<patching::HistoricalPatchDetails>& history);

 private:
  std::vector<std::string> pending_ids_;
};

Filter NewRebootPendingFilter(std::vector<std::string> ids);

// One registry key below HKEY_LOCAL_MACHINE.
class RebootChecker {
 public:
  RebootChecker(std::string key_path, std::shared_ptr<base::Registry> registry)
      : key_path_(std::move(key_path)), registry_(std::move(registry)) {}

  // The key's value names. A key that does not exist gives an error for
  // which base::IsNotExist holds.
  base::Result<std::vector<std::string>> RebootPendingIDs();
  // True when the key can be opened; for the Session Manager key, when its
  // multi-string "PendingFileRenameOperations" can be read.
  base::Result<bool> CheckIfTheKeyExists();

 private:
  std::string key_path_;
  std::shared_ptr<base::Registry> registry_;
};

// A checker of `key_path` on `registry`.
RebootChecker NewRebootChecker(std::string key_path, std::shared_ptr<base::Registry> registry);

// The pending-reboot list of an assessment; nullopt when it could not be read.
using PendingIDs = std::optional<std::vector<std::string>>;

// The ids of the first key with values: the Windows Update key, else the
// servicing key; a servicing key without values gives its marker
// (kRebootPendingForReg), and missing keys give an empty list. `registry`:
// the system's when null.
base::Result<PendingIDs> ReadPendingIDs(const std::shared_ptr<base::Registry>& registry);

// The registry signs of a pending reboot that hold, each with what it holds
// in short ("Auto Update\RebootRequired (2 updates)",
// "PendingFileRenameOperations (4 entries)"), in the order of the keys
// above; every sign is read, also those whose ids or markers the assessment
// does not use.
std::vector<std::string> PendingRebootSigns(const std::shared_ptr<base::Registry>& registry);

// Puts the pending-reboot marks and the history's installation data on the
// patches of `details`, then appends the markers of kExtraChecks that hold
// (logging each check at debug level): the markers come after the marking,
// so they never mark a patch. Logs at INFO which signs of a pending reboot
// were found ("pending reboot: ...", or "no sign of a pending reboot"). The
// assessment's pending-reboot list.
PendingIDs MarkPendingReboots(logger::Log& log, const std::string& txid,
                              const std::shared_ptr<base::Registry>& registry, PendingIDs ids,
                              patching::PatchDetails& details);

}  // namespace rebootpending
