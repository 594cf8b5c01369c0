#pragma once
// The plugin's one door to the Windows Update Agent.

#include <string>

#include "common/base/error.h"
#include "src/entity/patch_details.h"

namespace wua {

// The outcome of one installation: what the installer printed, what it
// reported as failure text, and the error.
struct InstallOutcome {
  std::string stdout_text;
  std::string stderr_text;
  base::Error error;
};

class WindowsUpdateAgent {
 public:
  virtual ~WindowsUpdateAgent() = default;
  // The installed, missing and historical updates. On failure the three lists
  // are absent (null) and the error is set.
  virtual base::Result<entity::PatchDetails> RunAssessment(const std::string& transaction_id) = 0;
  // Searches, downloads, accepts the licence of and installs one missing
  // update, by its canonical (lower-case) update id.
  virtual InstallOutcome RunInstall(const std::string& transaction_id, const std::string& update_id) = 0;
};

}  // namespace wua
