#pragma once
// What both platforms' private folders share.

#include <string>
#include <vector>

namespace base::internal {

// The components of a relative path, at "\" and "/"; empty ones and "."
// dropped.
std::vector<std::string> SplitComponents(const std::string& relative);

}  // namespace base::internal
