#include "src/handler/auto_updates.h"

namespace handler {

// The update policy lives in the Windows registry; elsewhere there is none.
std::shared_ptr<interfaces::OSAutoUpdatesHandler> NewOSAutoUpdatesHandler(std::shared_ptr<logger::Log>,
                                                                          std::shared_ptr<base::Registry>) {
  return nullptr;
}

}  // namespace handler
