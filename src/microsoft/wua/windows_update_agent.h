#pragma once
// The plugin's one door to the Windows Update Agent.

#include <string>
#include <utility>

#include "common/base/error.h"
#include "model/patching/patch_details.h"
#include "src/interfaces/install_outcome.h"

namespace wua {

// The outcome of one installation (the same record as the offline installers').
using InstallOutcome = interfaces::InstallOutcome;

// The codes that open RunInstall's error texts: the search or the download
// failed, or the licence or the installation did. The install route tells
// its reply's "downloadError" from its "stderr" by them.
inline constexpr char kDownloadErrorCode[] = "OS_PATCHING_DOWNLOAD_ERROR";
inline constexpr char kInstallErrorCode[] = "OS_PATCHING_INSTALL_ERROR";

// RunInstall's error text as (download error, standard error): a text with
// the download code is a download error, one with the install code or with
// neither code is standard error, and one with both codes is both.
std::pair<std::string, std::string> SplitInstallErrors(const std::string& text);

class WindowsUpdateAgent {
 public:
  virtual ~WindowsUpdateAgent() = default;
  // The installed, missing and historical updates. On failure the three lists
  // are absent (null) and the error is set.
  virtual base::Result<patching::PatchDetails> RunAssessment(const std::string& transaction_id) = 0;
  // Searches, downloads, accepts the licence of and installs one missing
  // update, by its canonical (lower-case) update id.
  virtual InstallOutcome RunInstall(const std::string& transaction_id, const std::string& update_id) = 0;
};

}  // namespace wua
