#pragma once
// Runs a handler's work under a time limit: the limit comes from the request
// header "Plugin-Execution-Timeout" (whole seconds) or the configured value.
// When it passes first, a substitute handler answers instead; the work goes on
// in the background and its result is dropped. The header is read once per
// request (ReadTimeoutHeader, by RunRoute) and handed to the time limit and to
// the routes that pass a limit on.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/duration.h"
#include "common/plugin/protocol/route.h"
#include "common/runtime/logger/logger.h"

namespace handler {

// The "Plugin-Execution-Timeout" header of one request.
struct TimeoutHeader {
  std::string value;    // as sent; "" when absent
  int32_t seconds = 0;  // ParseTimeoutSeconds of the value
  bool valid = false;   // false for any value that does not parse cleanly, an absent one included
};

TimeoutHeader ReadTimeoutHeader(const protocol::Request& request);

class HandlingTimeController {
 public:
  virtual ~HandlingTimeController() = default;
  // `txid` and `header` are the request's, read once by the route.
  virtual protocol::RouteResult WithTimeout(const std::string& txid, const TimeoutHeader& header,
                                            const protocol::Request& request, const protocol::HandleRoute& work,
                                            const protocol::HandleRoute& on_timeout) = 0;
};

class TimeoutHandler final : public HandlingTimeController {
 public:
  TimeoutHandler(std::shared_ptr<logger::Log> logger, base::Duration timeout)
      : logger_(std::move(logger)), timeout_(timeout) {}

  protocol::RouteResult WithTimeout(const std::string& txid, const TimeoutHeader& header,
                                    const protocol::Request& request, const protocol::HandleRoute& work,
                                    const protocol::HandleRoute& on_timeout) override;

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
