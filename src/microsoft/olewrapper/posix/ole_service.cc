// There is no COM outside Windows: initialisation fails, so no caller goes on
// to use COM objects.
#include "src/microsoft/olewrapper/ole_service.h"

#include "src/microsoft/olewrapper/posix/not_available.h"

namespace olewrapper {

base::Error OleService::CoInitializeEx() { return ComNotAvailable(); }

void OleService::CoUninitialize() {}

}  // namespace olewrapper
