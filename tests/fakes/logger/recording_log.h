#pragma once
// A Log that keeps every record it is given, for tests of code that logs.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/runtime/logger/logger.h"

namespace fakes {

struct LogRecord {
  std::string level;  // trimmed level name: "ERROR", "WARN", ...
  std::string txid;
  std::string message;
  std::thread::id thread;  // the thread that logged it
};

class RecordingLog final : public logger::Log {
 public:
  explicit RecordingLog(logger::LogLevel level = logger::kTrace) : level_(level) {}

  std::vector<LogRecord> Records() const {
    std::lock_guard<std::mutex> lock(mu_);
    return records_;
  }
  // The records of one level, in order.
  std::vector<LogRecord> Records(const std::string& level) const {
    std::vector<LogRecord> out;
    for (const LogRecord& r : Records()) {
      if (r.level == level) out.push_back(r);
    }
    return out;
  }
  // The messages of the records of one level, in order.
  std::vector<std::string> Messages(const std::string& level) const {
    std::vector<std::string> out;
    for (const LogRecord& r : Records()) {
      if (r.level == level) out.push_back(r.message);
    }
    return out;
  }

  logger::LogLevel GetLogLevel() const override { return level_; }
  std::shared_ptr<logger::Writer> GetWriter() const override { return nullptr; }
  void SetWriter(std::shared_ptr<logger::Writer>) override {}
  base::Error Sync() override { return {}; }
  std::shared_ptr<logger::Log> With(const logger::OptionList&) const override { return nullptr; }

 protected:
  bool Enabled(const logger::LogLevel& level) const override { return level_.order >= level.order; }
  void Emit(const logger::LogLevel& level, std::string_view txid, const contextutil::Context*,
            const std::string& message, const char*, int, int) override {
    std::string name(level.name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back({name, std::string(txid), message, std::this_thread::get_id()});
  }
  void EmitEvent(const contextutil::Context*, const logger::Event&, const char*, int) override {}

 private:
  logger::LogLevel level_;
  mutable std::mutex mu_;
  std::vector<LogRecord> records_;
};

}  // namespace fakes
