// The Linux build has no Windows folder of its own; code that builds paths
// on it gets the usual endpoint's, so that its tests read like Windows.

#include "common/base/system_paths.h"

namespace base {

Result<std::string> WindowsDirectory() { return std::string("C:\\Windows"); }
Result<std::string> SystemDirectory() { return std::string("C:\\Windows\\System32"); }

}  // namespace base
