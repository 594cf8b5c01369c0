#pragma once
// The logger record behind `Log`. Its settings live in one immutable
// snapshot that is replaced as a whole under the logger's lock, so emitting
// holds a lock only to copy the snapshot's handle, and a record in flight
// keeps the writer it started with alive while another thread replaces it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/contextutil/context.h"
#include "common/runtime/logger/config.h"
#include "common/runtime/logger/core.h"
#include "common/runtime/logger/event.h"
#include "common/runtime/logger/logger.h"
#include "common/runtime/logger/writer.h"

namespace logger {

struct LoggerState {
  std::shared_ptr<Writer> writer;
  logger::Config config;
  std::string host_name;
  logger::Host host;
  logger::Service service;
  std::shared_ptr<Core> core;  // may be absent
  std::optional<std::pair<std::string, DataValue>> event_data;
  std::optional<contextutil::Context> context;
};

class Logger final : public Log {
 public:
  // Makes a logger as Create does, from an already defaulted configuration.
  static std::shared_ptr<Logger> Make(Config config);

  explicit Logger(LoggerState state);

  // Replaces the configuration and output in place, as Update does.
  void Reconfigure(Config config);
  Config GetConfig() const { return Load()->config; }

  // For options, before the logger is handed out.
  void SetEventData(std::string key, DataValue value);
  void SetContext(contextutil::Context ctx);

  LogLevel GetLogLevel() const override;
  std::shared_ptr<Writer> GetWriter() const override;
  void SetWriter(std::shared_ptr<Writer> sink) override;
  base::Error Sync() override;
  std::shared_ptr<Log> With(const OptionList& options) const override;

 protected:
  bool Enabled(const LogLevel& level) const override;
  void Emit(const LogLevel& level, std::string_view txid, const contextutil::Context* ctx,
            const std::string& message, const char* file, int line, int extra_depth) override;
  void EmitEvent(const contextutil::Context* ctx, const Event& event, const char* file, int line) override;

 private:
  // The current snapshot; a log call works on its copy of the handle while
  // another thread may publish a new one. (libstdc++ 12's atomic shared_ptr
  // releases its load with relaxed order, which is not a data-race-free
  // hand-over, so a plain lock guards the handle.)
  std::shared_ptr<const LoggerState> Load() const;
  // Changes a copy of the snapshot under the change lock and publishes it.
  template <class F>
  void Change(F&& change);

  std::mutex change_mu_;  // one change at a time
  mutable std::mutex state_mu_;  // guards `state_` itself, held only to copy or swap it
  std::shared_ptr<const LoggerState> state_;
};

}  // namespace logger
