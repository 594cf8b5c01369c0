// Stands in for the update agent's install until it is written, so that the
// service links; replaced by install.cc.
#include "common/base/error.h"
#include "src/microsoft/wua/service.h"

namespace wua {

InstallOutcome Service::RunInstall(const std::string&, const std::string&) {
  return {"", "", base::NewError("not implemented")};
}

}  // namespace wua
