// Outside Windows there is no system message table for Windows codes; the
// Linux tests give their texts through a MessageLookup of their own.

#include "common/base/system_message.h"

namespace base {

std::optional<std::string> SystemMessage(uint32_t) { return std::nullopt; }

}  // namespace base
