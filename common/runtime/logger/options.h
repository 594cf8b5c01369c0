#pragma once
// Options for `Log::With`.

#include <memory>
#include <string>

#include "common/contextutil/context.h"
#include "common/runtime/logger/event.h"
#include "common/runtime/logger/logger.h"

namespace logger {

// JSON-layout records carry `value` under `key` in their Event's Data.
std::shared_ptr<const Option> WithEventData(std::string key, DataValue value);
// The plain and WithLevel forms take their Resource from `ctx`.
std::shared_ptr<const Option> WithContext(contextutil::Context ctx);

}  // namespace logger
