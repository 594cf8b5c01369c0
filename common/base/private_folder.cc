#include "common/base/private_folder_internal.h"

namespace base::internal {

// Splits at "\" and "/", dropping empty and "." parts: "a\\.//b" gives a and b.
std::vector<std::string> SplitComponents(const std::string& relative) {
  std::vector<std::string> parts;
  std::string part;
  // The appended "/" flushes the last component.
  for (const char c : relative + "/") {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  return parts;
}

}  // namespace base::internal
