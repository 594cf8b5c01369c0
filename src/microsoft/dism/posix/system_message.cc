// Outside Windows there is no system message table for Windows codes; the
// Linux tests give their texts through a MessageLookup of their own.

#include "src/microsoft/dism/dism_output.h"

namespace dism {

std::optional<std::string> SystemMessage(uint32_t) { return std::nullopt; }

}  // namespace dism
