/*
 * Wraps WithEventData and WithContext values in Option objects that Log::With applies to the child
 * Logger, each by calling the matching setter. Apply passes a copy of the stored value, so one
 * option can be applied to several children.
 */
#include "common/runtime/logger/options.h"

#include "common/runtime/logger/named_logger.h"

namespace logger {
namespace {

class EventDataOption : public Option {
 public:
  EventDataOption(std::string key, DataValue value) : key_(std::move(key)), value_(std::move(value)) {}
  void Apply(Logger& logger) const override { logger.SetEventData(key_, value_); }

 private:
  std::string key_;
  DataValue value_;
};

class ContextOption : public Option {
 public:
  explicit ContextOption(contextutil::Context ctx) : ctx_(std::move(ctx)) {}
  void Apply(Logger& logger) const override { logger.SetContext(ctx_); }

 private:
  contextutil::Context ctx_;
};

}  // namespace

std::shared_ptr<const Option> WithEventData(std::string key, DataValue value) {
  return std::make_shared<EventDataOption>(std::move(key), std::move(value));
}

std::shared_ptr<const Option> WithContext(contextutil::Context ctx) {
  return std::make_shared<ContextOption>(std::move(ctx));
}

}  // namespace logger
