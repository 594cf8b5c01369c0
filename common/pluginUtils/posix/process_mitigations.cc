#include "common/pluginUtils/process_mitigations.h"

namespace pluginUtils {

void ApplyProcessMitigations() {}  // Windows' policies have no counterpart here

const std::vector<std::string>& RefusedProcessMitigations() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace pluginUtils
