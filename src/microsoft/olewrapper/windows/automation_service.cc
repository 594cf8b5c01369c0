/*
 * Implements AutomationService over COM. Initialize and Uninitialize bracket the thread's
 * single-threaded apartment. Create resolves a ProgID, or else a CLSID string, then creates the
 * object and asks it for IDispatch. Invoke maps the CallKind to dispatch flags, calls InvokeByName
 * and turns the result VARIANT into a Value. A RawDispatch is treated as an IDispatch pointer
 * throughout, and AddRef and Release forward to the object's own counts.
 */
#include "common/base/status_macros.h"
#include "src/microsoft/olewrapper/automation_service.h"

#include "common/base/windows/scoped_com_ptr.h"
#include "common/base/windows/wide.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"
#include "src/microsoft/olewrapper/windows/invoke.h"
#include "src/microsoft/olewrapper/windows/variant_value.h"

namespace olewrapper {
namespace {

IDispatch* ToIDispatch(RawDispatch raw) { return static_cast<IDispatch*>(raw.ptr); }

// kMethod and any value outside the enumerators both fall through to DISPATCH_METHOD.
WORD ToFlags(CallKind kind) {
  switch (kind) {
    case CallKind::kGet: return DISPATCH_PROPERTYGET;
    case CallKind::kPut: return DISPATCH_PROPERTYPUT;
    case CallKind::kMethod: break;
  }
  return DISPATCH_METHOD;
}

}  // namespace

base::Error AutomationService::Initialize() {
  const HRESULT hr = base::com::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == S_OK) return {};
  // S_FALSE still counts one more initialisation of the thread. The caller
  // sees a failure and will not uninitialise, so the count is given back here.
  if (SUCCEEDED(hr)) base::com::CoUninitialize();
  return HResultError(hr);
}

void AutomationService::Uninitialize() { base::com::CoUninitialize(); }

base::Result<Object> AutomationService::Create(std::string_view prog_id) {
  const std::wstring id = base::Widen(prog_id);
  CLSID clsid;
  HRESULT hr = base::com::CLSIDFromProgID(id.c_str(), &clsid);
  // When the text is not a registered ProgID it is tried as a CLSID string; the error returned is
  // the one from this second attempt.
  if (FAILED(hr)) hr = base::com::CLSIDFromString(id.c_str(), &clsid);
  if (FAILED(hr)) return HResultError(hr);
  base::win::ScopedComPtr<IUnknown> unknown;
  // Only IUnknown is requested here; IDispatch is queried separately, so a created object without
  // dispatch support is reported as NoDispatchError.
  hr = base::com::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IUnknown, unknown.ReceiveVoid());
  if (FAILED(hr)) return HResultError(hr);
  base::win::ScopedComPtr<IDispatch> dispatch;
  hr = unknown->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid());
  if (FAILED(hr)) return NoDispatchError::New(HResultError(hr));
  // Detach hands the IDispatch reference to the Object, so it is not released when `dispatch` goes
  // out of scope.
  return Object::Adopt(*this, RawDispatch{dispatch.Detach()});
}

base::Result<Value> AutomationService::Invoke(RawDispatch object, CallKind kind, std::string_view name,
                                              const Arguments& args) {
  // `result` is a ScopedVariant that still owns whatever TakeValue leaves behind and clears it on
  // return.
  ASSIGN_OR_RETURN(auto result, InvokeByName(ToIDispatch(object), name, ToFlags(kind), args));
  // An object result keeps the VARIANT's reference: no AddRef and Release pair per result.
  return TakeValue(result, *this);
}

// A null object reports a count of 0 without any COM call; Release below does the same.
uint32_t AutomationService::AddRef(RawDispatch object) {
  return object ? static_cast<uint32_t>(ToIDispatch(object)->AddRef()) : 0;
}

uint32_t AutomationService::Release(RawDispatch object) {
  return object ? static_cast<uint32_t>(ToIDispatch(object)->Release()) : 0;
}

}  // namespace olewrapper
