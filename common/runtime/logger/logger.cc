/*
 * Keeps the process-wide map from logger name to logger, seeded with a discard logger, and
 * implements Create, Update and the Get forms on top of it. Every access locks the map's mutex,
 * and CreateLocked assumes its caller holds that lock. CreateLocked fills in a missing name and
 * format and refuses a name that is already taken. Update changes a registered logger's
 * configuration in place, so everyone holding its shared pointer sees the change.
 */
#include "common/runtime/logger/logger.h"

#include <map>
#include <mutex>

#include "common/runtime/logger/named_logger.h"
#include "common/runtime/util/process.h"

namespace logger {
namespace {

// The registry is locked although loggers are meant to be made during
// start-up only: Get may create the process's logger from any thread.
struct Registry {
  std::mutex mu;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::shared_ptr<Logger>, std::less<>> loggers;
};

Registry& TheRegistry() {
  // Never destroyed, so that logging during process exit stays valid.
  static Registry* registry = [] {
    auto* r = new Registry;
    Config discard;
    discard.Name = "Discard-Logger";
    discard.Destination = kDiscard;
    r->loggers.emplace(discard.Name, Logger::Make(discard));
    return r;
  }();
  return *registry;
}

base::Result<std::shared_ptr<Log>> CreateLocked(Registry& r, Config config) {
  if (config.LogFormat.empty()) config.LogFormat = std::string(kTextFormat);
  if (config.Name.empty()) config.Name = util::ProcessName();
  if (auto it = r.loggers.find(config.Name); it != r.loggers.end()) {
    // DeriveFileName works on a copy, so the error can report the file name without changing
    // config.
    Config probe = config;
    const std::string file = DeriveFileName(probe);
    return base::Errorf("LoggerAlreadyInitialized for name :: %s and File :: %s", config.Name, file);
  }
  std::shared_ptr<Logger> made = Logger::Make(config);
  r.loggers.emplace(config.Name, made);
  return made;
}

}  // namespace

base::Result<std::shared_ptr<Log>> Create(const Config& config) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  return CreateLocked(r, config.Clone());
}

base::Result<std::shared_ptr<Log>> Update(const Config& in) {
  Config config = in.Clone();
  // The default name is set before the lookup, so an empty name finds the process's logger.
  if (config.Name.empty()) config.Name = util::ProcessName();
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  auto it = r.loggers.find(config.Name);
  if (it == r.loggers.end()) return CreateLocked(r, std::move(config));
  // The same object is kept, so the pointer returned is the one already handed out.
  it->second->Reconfigure(std::move(config));
  return it->second;
}

base::Result<std::shared_ptr<Log>> GetViaName(std::string_view name) {
  const std::string process = util::ProcessName();
  if (name.empty()) name = process;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mu);
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return it->second;
  // Only the process name is created on demand. The lookup has just failed under the same lock, so
  // CreateLocked cannot return the duplicate error and value() holds.
  if (name == process) return CreateLocked(r, Config{}).value();
  return base::Errorf("logger with Name: %s does not exist", name);
}

std::shared_ptr<Log> Get() { return GetViaName(util::ProcessName()).value(); }

}  // namespace logger
