#pragma once
// The update-agent service over COM automation. Copies share one lock: each
// inventory search and the history read hold it from COM initialisation to
// COM uninitialisation.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/base/time.h"
#include "common/runtime/logger/logger.h"
#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/wua/phase_watcher.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace wua {

// How the payload of an automation date becomes a calendar time
// (olewrapper::GetVariantDate in production).
using DateConverter = base::Result<base::Time> (*)(uint64_t payload);

class Service final : public WindowsUpdateAgent {
 public:
  // `phase_interval`: how often a long search, download or install is
  // logged as going on (PhaseWatcher).
  Service(std::shared_ptr<std::mutex> mutex, std::shared_ptr<olewrapper::Automation> automation,
          std::shared_ptr<logger::Log> logger, DateConverter to_date,
          std::chrono::milliseconds phase_interval = kPhaseLogInterval)
      : mutex_(std::move(mutex)), automation_(std::move(automation)), logger_(std::move(logger)), to_date_(to_date),
        phase_interval_(phase_interval) {}

  base::Result<patching::PatchDetails> RunAssessment(const std::string& transaction_id) override;  // service.cc
  InstallOutcome RunInstall(const std::string& transaction_id, const std::string& update_id) override;  // install.cc

  std::mutex& Mutex() const { return *mutex_; }
  olewrapper::Automation& Automation() const { return *automation_; }
  const std::shared_ptr<logger::Log>& Logger() const { return logger_; }
  DateConverter ToDate() const { return to_date_; }
  std::chrono::milliseconds PhaseInterval() const { return phase_interval_; }

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<olewrapper::Automation> automation_;
  std::shared_ptr<logger::Log> logger_;
  DateConverter to_date_;
  std::chrono::milliseconds phase_interval_;
};

// A Service with a new lock over `automation`, writing to `logger`, with
// olewrapper::GetVariantDate.
std::shared_ptr<Service> NewService(std::shared_ptr<logger::Log> logger,
                                    std::shared_ptr<olewrapper::Automation> automation);

}  // namespace wua
