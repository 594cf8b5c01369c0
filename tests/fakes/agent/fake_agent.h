#pragma once
// An update agent that answers from the test and records what it was asked.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/microsoft/wua/windows_update_agent.h"

namespace fakes {

class FakeAgent final : public wua::WindowsUpdateAgent {
 public:
  // Records the transaction id and answers what `assess` gives (it may
  // also throw or wait); no lists when it is not set.
  base::Result<patching::PatchDetails> RunAssessment(const std::string& txid) override {
    Record(assessed_, txid);
    if (assess) return assess();
    return patching::PatchDetails{};
  }
  // Records "<txid> <update id>", runs `on_install` (which may throw) and
  // answers `install_outcome`.
  interfaces::InstallOutcome RunInstall(const std::string& txid, const std::string& update_id) override {
    Record(installs_, txid + " " + update_id);
    if (on_install) on_install();
    return install_outcome;
  }

  // What it was asked, in order (the work may ask from another task).
  std::vector<std::string> Assessed() const { return Copy(assessed_); }
  std::vector<std::string> Installs() const { return Copy(installs_); }

  // Set before the work runs.
  // Called per assessment: the lists are shared handles that the route
  // marks, so each assessment gets lists of its own.
  std::function<base::Result<patching::PatchDetails>()> assess;
  interfaces::InstallOutcome install_outcome;
  std::function<void()> on_install;

 private:
  void Record(std::vector<std::string>& list, std::string entry) {
    std::lock_guard<std::mutex> lock(mu_);
    list.push_back(std::move(entry));
  }
  std::vector<std::string> Copy(const std::vector<std::string>& list) const {
    std::lock_guard<std::mutex> lock(mu_);
    return list;
  }

  mutable std::mutex mu_;
  std::vector<std::string> assessed_;
  std::vector<std::string> installs_;
};

}  // namespace fakes
