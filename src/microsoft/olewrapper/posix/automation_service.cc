// There is no COM outside Windows: initialisation fails, so no caller goes on
// to use COM objects, and no object is ever made.
#include "src/microsoft/olewrapper/automation_service.h"

#include "src/microsoft/olewrapper/posix/not_available.h"

namespace olewrapper {

base::Error AutomationService::Initialize() { return ComNotAvailable(); }

void AutomationService::Uninitialize() {}

base::Result<Object> AutomationService::Create(std::string_view) { return ComNotAvailable(); }

base::Result<Value> AutomationService::Invoke(RawDispatch, CallKind, std::string_view, const Arguments&) {
  return ComNotAvailable();
}

uint32_t AutomationService::AddRef(RawDispatch) { return 0; }

uint32_t AutomationService::Release(RawDispatch) { return 0; }

}  // namespace olewrapper
