#pragma once
// The update-agent service over COM automation. Copies share one lock: each
// inventory search and the history read hold it from COM initialisation to
// COM uninitialisation.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/base/time.h"
#include "common/runtime/logger/logger.h"
#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/variant_date.h"
#include "src/microsoft/wua/phase_watcher.h"
#include "src/microsoft/wua/windows_update_agent.h"

namespace wua {

// How the payload of an automation date becomes a calendar time.
using DateConverter = std::function<base::Result<base::Time>(uint64_t payload)>;

struct ServiceOptions {
  // COM initialisation and the calls into the update agent.
  std::shared_ptr<olewrapper::Automation> automation;
  std::shared_ptr<logger::Log> logger;
  DateConverter to_date = olewrapper::GetVariantDate;
  // How often a long search, download or install is logged as going on
  // (PhaseWatcher).
  std::chrono::milliseconds phase_interval = kPhaseLogInterval;
};

class Service final : public WindowsUpdateAgent {
 public:
  // A service with a lock of its own, shared by its copies.
  explicit Service(ServiceOptions options)
      : mutex_(std::make_shared<std::mutex>()), automation_(std::move(options.automation)),
        logger_(std::move(options.logger)), to_date_(std::move(options.to_date)),
        phase_interval_(options.phase_interval) {}

  base::Result<patching::PatchDetails> RunAssessment(const std::string& transaction_id) override;  // service.cc
  InstallOutcome RunInstall(const std::string& transaction_id, const std::string& update_id) override;  // install.cc

  std::mutex& Mutex() const { return *mutex_; }
  olewrapper::Automation& Automation() const { return *automation_; }
  const std::shared_ptr<logger::Log>& Logger() const { return logger_; }
  const DateConverter& ToDate() const { return to_date_; }
  std::chrono::milliseconds PhaseInterval() const { return phase_interval_; }

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<olewrapper::Automation> automation_;
  std::shared_ptr<logger::Log> logger_;
  DateConverter to_date_;
  std::chrono::milliseconds phase_interval_;
};

// A Service over `automation`, writing to `logger`, with the production date
// conversion and phase interval.
std::shared_ptr<Service> NewService(std::shared_ptr<logger::Log> logger,
                                    std::shared_ptr<olewrapper::Automation> automation);

}  // namespace wua
