/*
 * Builds the production Service and runs an assessment as three reads: the update history, then
 * the installed-update search, then the missing-update search. A history failure is only logged
 * and leaves an empty history list, while a failure in either search ends the assessment with a
 * wrapped error.
 */
#include "src/microsoft/wua/service.h"

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/step_trail.h"
#include "common/runtime/logger/code_lines.h"
#include "src/microsoft/wua/mapping.h"

namespace wua {

std::shared_ptr<Service> NewService(std::shared_ptr<logger::Log> logger,
                                    std::shared_ptr<olewrapper::Automation> automation) {
  // to_date and phase_interval keep their ServiceOptions defaults.
  ServiceOptions options;
  options.automation = std::move(automation);
  options.logger = std::move(logger);
  return std::make_shared<Service>(std::move(options));
}

base::Result<patching::PatchDetails> Service::RunAssessment(const std::string& transaction_id) {
  base::TraceStep step("wua.Service.RunAssessment");
  // The history goes first: its session registers the Microsoft Update
  // service before the searches run.
  auto history = FetchHistory(*this, transaction_id);
  if (const base::Error& history_err = history.error()) {
    logger_->Info(transaction_id, "WUA_SERVICE_INFO failed to extract history patches: %s", history_err);
    logger::LogCodeLines(*logger_, logger::kInfo, transaction_id, kServiceInfoCode, history_err.Text());
  }
  // The third argument selects the search: 1 for installed and 0 for missing, as the error texts
  // name them.
  ASSIGN_OR_RETURN(auto installed, ExtractPatches(*this, transaction_id, 1),
                   base::Errorf("failed to extract installed patches: %w", _));
  ASSIGN_OR_RETURN(auto missing, ExtractPatches(*this, transaction_id, 0),
                   base::Errorf("failed to extract missing patches: %w", _));

  patching::PatchDetails details;
  details.InstalledPatches = std::move(installed);
  details.MissingPatches = std::move(missing);
  // An absent history becomes an empty list.
  details.HistoricalPatches = std::move(history).value_or(std::vector<patching::HistoricalPatchDetails>{});
  return details;
}

}  // namespace wua
