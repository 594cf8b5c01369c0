/*
 * Implements OleUtilService over COM. CallMethod invokes a method on a raw IDispatch. CreateObject
 * resolves a ProgID or CLSID string, creates the object as IUnknown and wraps the reference in an
 * UnknownService.
 */
#include "src/microsoft/olewrapper/ole_util_service.h"

#include "src/microsoft/olewrapper/windows/com_headers.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"
#include "src/microsoft/olewrapper/windows/invoke.h"
#include "src/microsoft/olewrapper/windows/unknown_service.h"
#include "common/base/windows/wide.h"

namespace olewrapper {

base::Result<std::unique_ptr<Variant>> OleUtilService::CallMethod(RawDispatch dispatch,
                                                                  std::string_view name,
                                                                  const Arguments& args) {
  // A null dispatch is passed through unchanged, so InvokeByName reports E_POINTER.
  return InvokeByName(static_cast<IDispatch*>(dispatch.ptr), name, DISPATCH_METHOD, args);
}

base::Result<std::unique_ptr<Unknown>> OleUtilService::CreateObject(std::string_view prog_id) {
  const std::wstring id = base::Widen(prog_id);
  CLSID clsid;
  HRESULT hr = base::com::CLSIDFromProgID(id.c_str(), &clsid);
  // When ProgID lookup fails the text is tried as a CLSID string, and the error reported is the
  // one from that second try.
  if (FAILED(hr)) hr = base::com::CLSIDFromString(id.c_str(), &clsid);
  // Failures return a null object together with the error.
  if (FAILED(hr)) return {nullptr, HResultError(hr)};
  IUnknown* unknown = nullptr;
  hr = base::com::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown,
                        reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) return {nullptr, HResultError(hr)};
  // UnknownService takes over the reference that CoCreateInstance returned and releases it later.
  return {std::make_unique<UnknownService>(unknown), {}};
}

}  // namespace olewrapper
