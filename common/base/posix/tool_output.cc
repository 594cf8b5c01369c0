// Outside Windows no program writes in a code page of Windows: the bytes
// stay as they are.

#include "common/base/tool_output.h"

namespace base {

std::string FromToolCodePage(std::string_view bytes) { return std::string(bytes); }

}  // namespace base
