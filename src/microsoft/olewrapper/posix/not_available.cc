/*
 * Gives every COM call outside Windows one shared E_NOTIMPL failure with a fixed text.
 */
#include "src/microsoft/olewrapper/posix/not_available.h"

#include "src/microsoft/olewrapper/ole_error.h"

namespace olewrapper {

base::Error ComNotAvailable() {
  return OleError::New(kENotImpl, "COM automation is not available on this platform");
}

}  // namespace olewrapper
