#include "src/microsoft/wua/service.h"

#include "common/base/format.h"
#include "common/base/step_trail.h"
#include "common/runtime/logger/code_lines.h"
#include "src/microsoft/wua/mapping.h"

namespace wua {

std::shared_ptr<Service> NewService(std::shared_ptr<logger::Log> logger,
                                    std::shared_ptr<olewrapper::Automation> automation) {
  ServiceOptions options;
  options.automation = std::move(automation);
  options.logger = std::move(logger);
  return std::make_shared<Service>(std::move(options));
}

base::Result<patching::PatchDetails> Service::RunAssessment(const std::string& transaction_id) {
  base::TraceStep step("wua.Service.RunAssessment");
  // The history goes first: its session registers the Microsoft Update
  // service before the searches run.
  auto [history, history_err] = FetchHistory(*this, transaction_id);
  if (history_err) {
    logger_->Info(transaction_id, "WUA_SERVICE_INFO failed to extract history patches: %s", history_err);
    logger::LogCodeLines(*logger_, logger::kInfo, transaction_id, kServiceInfoCode, history_err.Text());
  }
  auto [installed, installed_err] = ExtractPatches(*this, transaction_id, 1);
  if (installed_err) return {{}, base::Errorf("failed to extract installed patches: %w", installed_err)};
  auto [missing, missing_err] = ExtractPatches(*this, transaction_id, 0);
  if (missing_err) return {{}, base::Errorf("failed to extract missing patches: %w", missing_err)};

  patching::PatchDetails details;
  details.InstalledPatches = std::move(installed);
  details.MissingPatches = std::move(missing);
  details.HistoricalPatches = std::move(history);
  return {std::move(details), {}};
}

}  // namespace wua
