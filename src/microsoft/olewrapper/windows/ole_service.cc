#include "src/microsoft/olewrapper/ole_service.h"

#include "src/microsoft/olewrapper/windows/com_headers.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"

namespace olewrapper {

base::Error OleService::CoInitializeEx() {
  const HRESULT hr = base::com::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == S_OK) return {};
  // S_FALSE still counts one more initialisation of the thread. The caller
  // sees a failure and will not uninitialise, so the count is given back here.
  if (SUCCEEDED(hr)) base::com::CoUninitialize();
  return HResultError(hr);
}

void OleService::CoUninitialize() { base::com::CoUninitialize(); }

}  // namespace olewrapper
