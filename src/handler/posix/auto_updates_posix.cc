#include "src/handler/auto_updates.h"

namespace handler {

// The update policy lives in the Windows registry; elsewhere there is none.
std::shared_ptr<interfaces::OSAutoUpdatesHandler> NewOSAutoUpdatesHandler() { return nullptr; }

}  // namespace handler
