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
#include "common/base/time.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"
#include "model/patching/assessment_message.h"
#include "src/config/config.h"
#include "model/patching/patch_details.h"
#include "src/interfaces/reboot_disabler.h"
#include "src/handler/route.h"
#include "src/handler/route_context.h"
#include "src/handler/timeout.h"
#include "src/microsoft/wua/windows_update_agent.h"
#include "src/os/system.h"

namespace handler {

inline constexpr char kAssessmentError[] = "ASSESSMENT_ERROR";
inline constexpr char kAssessmentPanic[] = "OS_PATCHING_ASSESSMENT_PANIC";

class Assessment {
 public:
  // A null `time_handler` serves only the work without the route
  // (HandleAssessment, GetAssessmentResponse).
  // Takes from `system` its update agent, its reboot disabler, its registry
  // (the pending-reboot keys) and its clock (the assessment date).
  Assessment(std::shared_ptr<HandlingTimeController> time_handler, config::OsPatchingPluginConfig cfg,
             std::shared_ptr<logger::Log> log, const os::System& system)
      : time_handler_(std::move(time_handler)), cfg_(std::move(cfg)), logger_(std::move(log)),
        wua_service_(system.update_agent), reboot_disabler_(system.reboot_disabler), registry_(system.registry),
        clock_(system.clock) {}

  // The route over `assessment`, which its steps hold: the work may outlive
  // the request after a time-out.
  static RouteDeclaration<NoInput> Declaration(std::shared_ptr<Assessment> assessment);

  // The work without the time limit, and its reads without the reply: the
  // benchmark and the capture tool call them.
  protocol::RouteResult HandleAssessment(const std::string& txid);
  patching::AssessmentMessage GetAssessmentResponse(const std::string& txid);

 private:
  protocol::RouteResult Assess(const std::string& txid);
  void DisableReboots(const std::string& txid);
  protocol::RouteResult HandleAssessmentTimeout(const std::string& txid);
  patching::AssessmentMessage GetAssessmentErrResponse(const base::Error& err) const;
  protocol::RouteResult MakeResponse(const patching::AssessmentMessage& message, const std::string& txid);

  std::shared_ptr<HandlingTimeController> time_handler_;
  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<logger::Log> logger_;
  std::shared_ptr<wua::WindowsUpdateAgent> wua_service_;
  std::shared_ptr<interfaces::RebootDisabler> reboot_disabler_;
  std::shared_ptr<base::Registry> registry_;
  // The assessment date.
  base::Clock clock_;
};

// The route on the context's system (update agent, reboot disabler,
// registry and clock), with the configured assessment timeout as its
// default limit.
protocol::HandleRoute NewAssessmentRoute(const RouteContext& context);

}  // namespace handler
