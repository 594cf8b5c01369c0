#include "common/pluginUtils/os.h"

namespace pluginUtils {

// Not Windows, so never a 32-bit program on 64-bit Windows.
bool Is64BitOS() { return false; }

}  // namespace pluginUtils
