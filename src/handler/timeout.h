#pragma once
// Runs a handler's work under a time limit: the limit comes from the request
// header "Plugin-Execution-Timeout" (whole seconds) or the configured value.
// When it passes first, a substitute handler answers instead; the work goes on
// in the background and its result is dropped.

#include <memory>
#include <string>
#include <string_view>

#include "common/base/duration.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"

namespace handler {

class HandlingTimeController {
 public:
  virtual ~HandlingTimeController() = default;
  // `txid` is the request's transaction id, read once by the route.
  virtual protocol::RouteResult WithTimeout(const std::string& txid, const protocol::Request& request,
                                            const protocol::HandleRoute& work,
                                            const protocol::HandleRoute& on_timeout) = 0;
};

class TimeoutHandler final : public HandlingTimeController {
 public:
  TimeoutHandler(std::shared_ptr<logger::Log> logger, base::Duration timeout)
      : logger_(std::move(logger)), timeout_(timeout) {}

  protocol::RouteResult WithTimeout(const std::string& txid, const protocol::Request& request,
                                    const protocol::HandleRoute& work, const protocol::HandleRoute& on_timeout) override;

 private:
  std::shared_ptr<logger::Log> logger_;
  base::Duration timeout_;
};

std::shared_ptr<HandlingTimeController> NewTimeoutHandler(std::shared_ptr<logger::Log> logger,
                                                          base::Duration timeout);

// The header's value as seconds: a signed decimal in the 32-bit range. A
// number beyond the range gives the nearest bound; `ok` is false for any
// value that does not parse cleanly (absent, empty, "abc", "1.5", out of range).
int32_t ParseTimeoutSeconds(std::string_view value, bool* ok);

}  // namespace handler
