/*
 * Implements Unknown over an owned IUnknown. ToIDispatch converts the interface id into a Windows
 * GUID and queries the object for it. ConvertToIDispatch does the same with the IDispatch id.
 */
#include "src/microsoft/olewrapper/windows/unknown_service.h"

#include <cstring>

#include "src/microsoft/olewrapper/windows/dispatch_service.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"

namespace olewrapper {
namespace {

// The copy is field by field, with the eight trailing bytes copied together.
GUID ToWindowsGuid(const Guid& id) {
  GUID g;
  g.Data1 = id.data1;
  g.Data2 = id.data2;
  g.Data3 = id.data3;
  std::memcpy(g.Data4, id.data4, sizeof(g.Data4));
  return g;
}

}  // namespace

base::Result<std::unique_ptr<Dispatch>> UnknownService::ConvertToIDispatch() {
  return ToIDispatch(kIidIDispatch);
}

base::Result<std::unique_ptr<Dispatch>> UnknownService::ToIDispatch(const Guid& iid) {
  // After Release, or when built over null, the query is not attempted and the call fails with
  // E_POINTER.
  if (!unknown_) return {nullptr, HResultError(E_POINTER)};
  const GUID windows_iid = ToWindowsGuid(iid);
  base::win::ScopedComPtr<IDispatch> dispatch;
  const HRESULT hr = unknown_->QueryInterface(windows_iid, dispatch.ReceiveVoid());
  if (FAILED(hr)) return {nullptr, HResultError(hr)};
  // The reference from QueryInterface is detached here and owned by the returned DispatchService.
  return {DispatchService::Own(dispatch.Detach()), {}};
}

}  // namespace olewrapper
