#include "src/handler/timeout.h"

#include <chrono>
#include <limits>
#include <optional>

#include "common/base/background_task.h"
#include "common/base/one_shot.h"

namespace handler {

int32_t ParseTimeoutSeconds(std::string_view s, bool* ok) {
  *ok = false;
  size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return 0;
  int64_t magnitude = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    if (!overflow) {
      magnitude = magnitude * 10 + (s[i] - '0');
      overflow = magnitude > int64_t{1} << 32;
    }
  }
  // Beyond the range the sign still picks the bound: a hugely negative limit
  // fires at once like any other negative one.
  if (overflow) return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  *ok = true;
  return static_cast<int32_t>(value);
}

TimeoutHeader ReadTimeoutHeader(const protocol::Request& request) {
  TimeoutHeader header;
  header.value = request.Headers.GetKeyValue(protocol::kHeaderExecutionTimeout);
  header.seconds = ParseTimeoutSeconds(header.value, &header.valid);
  return header;
}

protocol::RouteResult TimeoutHandler::WithTimeout(const std::string& txid, const TimeoutHeader& header,
                                                  const protocol::Request& request, const protocol::HandleRoute& work,
                                                  const protocol::HandleRoute& on_timeout) {
  if (!header.valid) {
    // The value is an argument, never part of the format: "%n" in a header
    // stays text.
    logger_->Warn(txid, "%s header is invalid: %s", protocol::kHeaderExecutionTimeout, header.value);
  }
  // A value beyond the 32-bit range still sets the limit, at the nearest bound.
  const base::Duration limit =
      header.seconds != 0 ? base::Duration(std::chrono::seconds(header.seconds)) : timeout_;
  const auto deadline = base::DeadlineAfter(limit);

  // What the background task hands over: set once, taken by this caller
  // unless the limit passes first.
  // The work catches its own unexpected failures (route.h) on that task.
  auto hand_over = std::make_shared<base::OneShot<protocol::RouteResult>>();
  const base::Error started =
      base::StartBackgroundTask([hand_over, work, request] { hand_over->Set(work(request)); });
  if (started) return started;

  if (std::optional<protocol::RouteResult> result = hand_over->WaitUntil(deadline)) {
    // A failure goes on without the reply that reported it.
    if (const base::Error& err = result->error()) return err;
    return std::move(*result);
  }
  const int64_t whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  logger_->Debug(txid, "processing time exceeded timeout of %d seconds", whole_seconds);
  return on_timeout(request);
}

std::shared_ptr<HandlingTimeController> NewTimeoutHandler(std::shared_ptr<logger::Log> logger,
                                                          base::Duration timeout) {
  return std::make_shared<TimeoutHandler>(std::move(logger), timeout);
}

}  // namespace handler
