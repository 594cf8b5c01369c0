#pragma once
// The assessment route: the installed, missing and historical updates, the
// pending-reboot marks and markers, under the handler time limit; afterwards
// the auto-reboot disabler.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/base/registry.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/assessment_message.h"
#include "src/config/config.h"
#include "src/entity/patch_details.h"
#include "src/handler/reboot_disabler.h"
#include "src/handler/timeout.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace handler {

inline constexpr char kAssessmentError[] = "ASSESSMENT_ERROR";
inline constexpr char kAssessmentPanic[] = "OS_PATCHING_ASSESSMENT_PANIC";

using PendingIDs = std::optional<std::vector<std::string>>;

class Assessment : public std::enable_shared_from_this<Assessment> {
 public:
  Assessment(std::shared_ptr<HandlingTimeController> time_handler, config::OsPatchingPluginConfig cfg,
             std::shared_ptr<logger::Log> log, std::shared_ptr<wua::WindowsUpdateAgent> wua_service,
             std::shared_ptr<RebootDisabler> reboot_disabler, std::string plugin_home_dir,
             std::shared_ptr<base::Registry> registry)
      : timeHandler_(std::move(time_handler)), cfg_(std::move(cfg)), logger_(std::move(log)),
        wuaService_(std::move(wua_service)), rebootDisabler_(std::move(reboot_disabler)),
        pluginHomeDir_(std::move(plugin_home_dir)), registry_(std::move(registry)) {}

  protocol::RouteResult Handle(const protocol::Request& request);

  // The steps, public for the tests.
  protocol::RouteResult handleAssessment(const std::string& txid);
  protocol::RouteResult assess(const std::string& txid);
  void disableReboots(const std::string& txid);
  protocol::RouteResult handleAssessmentTimeout(const protocol::Request& request);
  patching::AssessmentMessage getAssessmentResponse(const std::string& txid);
  static patching::AssessmentMessage getAssessmentErrResponse(const base::Error& err);
  protocol::RouteResult makeResponse(const patching::AssessmentMessage& message, const std::string& txid);
  PendingIDs filterPendingRebootkeys(const std::string& txid, PendingIDs ids, entity::PatchDetails& details);
  base::Result<PendingIDs> checkRebootPendingorRequiredKey();
  base::Result<std::vector<std::string>> fetchRebootPendingIDs(const std::string& key_path);
  PendingIDs additionalPathCheckForRebootKeys(const std::string& txid, PendingIDs ids);

 private:
  std::shared_ptr<HandlingTimeController> timeHandler_;
  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<wua::WindowsUpdateAgent> wuaService_;
  std::shared_ptr<RebootDisabler> rebootDisabler_;
  std::string pluginHomeDir_;
  // The registry the pending-reboot keys are read from; null for the system's.
  std::shared_ptr<base::Registry> registry_;
};

// The handler with the configured assessment timeout as its default limit;
// `logger` is the process-wide one. `registry` replaces the system's registry
// in tests.
std::shared_ptr<Assessment> NewAssessment(const config::OsPatchingPluginConfig& cfg,
                                          std::shared_ptr<logger::Log> logger,
                                          std::shared_ptr<wua::WindowsUpdateAgent> wua_service,
                                          std::shared_ptr<RebootDisabler> reboot_disabler,
                                          const std::string& plugin_home_dir,
                                          std::shared_ptr<base::Registry> registry = nullptr);

}  // namespace handler
