/*
 * Exposes one wua_sim::Object over IDispatch: GetIDsOfNames maps a name to the object's dispatch
 * id, and Invoke turns the flags and DISPPARAMS into an InvokeKind and caller-ordered Args, calls
 * Object::Invoke, then turns the Outcome into an HRESULT, a result VARIANT, a bad argument's index
 * or an EXCEPINFO. Every entry point except the two type-info ones is counted by the Server, which
 * also hears of each destruction and keeps fault counts after every Invoke.
 */
#include "tests/wua_simulator/server/dispatch_object.h"

#include <mutex>

#include "common/base/utf8.h"
#include "tests/wua_simulator/server/server.h"
#include "tests/wua_simulator/server/variant_conversion.h"

namespace wua_sim_server {
namespace {

std::string Narrow(const OLECHAR* s) {
  return base::Utf16ToUtf8(reinterpret_cast<const char16_t*>(s));
}

// Sized by length, so embedded NULs survive in the BSTR.
BSTR Widen(const std::string& s) {
  const std::u16string w = base::Utf8ToUtf16(s);
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(w.data()), static_cast<UINT>(w.size()));
}

// What a deferred exception fills in when the client asks for it. Not
// thread_local: with MinGW that pins the DLL in memory, and COM could then no
// longer unload it, which the journal reports as a leak.
std::mutex deferred_mutex;
// One slot for the whole DLL: a later deferred exception replaces it before an earlier one's
// fill-in runs.
wua_sim::ExcepInfo deferred_info;

// Called by the client through pfnDeferredFillIn; it fills only description and source, the codes
// having been set by FillExcepInfo.
HRESULT STDAPICALLTYPE FillDeferred(EXCEPINFO* info) {
  std::lock_guard<std::mutex> lock(deferred_mutex);
  info->bstrDescription = Widen(deferred_info.description);
  info->bstrSource = Widen(deferred_info.source);
  return S_OK;
}

void FillExcepInfo(const wua_sim::ExcepInfo& e, EXCEPINFO* out) {
  // Zeroing leaves help file, help context and the reserved fields empty.
  ZeroMemory(out, sizeof(*out));
  out->wCode = e.wcode;
  out->scode = static_cast<SCODE>(e.scode);
  if (e.deferred) {
    std::lock_guard<std::mutex> lock(deferred_mutex);
    deferred_info = e;
    // The BSTRs stay null until the client calls the fill-in.
    out->pfnDeferredFillIn = FillDeferred;
  } else {
    out->bstrDescription = Widen(e.description);
    out->bstrSource = Widen(e.source);
  }
}

}  // namespace

DispatchObject::DispatchObject(std::shared_ptr<wua_sim::Object> object) : object_(std::move(object)) {}

HRESULT DispatchObject::QueryInterface(REFIID riid, void** out) {
  Server::Get().Count(Server::Entry::kQueryInterface);
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *out = static_cast<IDispatch*>(this);
    // Share rather than AddRef, so the server's counts show one QueryInterface and no AddRef.
    Share();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() {
  Server::Get().Count(Server::Entry::kAddRef);
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG DispatchObject::Release() {
  Server::Get().Count(Server::Entry::kRelease);
  const long left = InterlockedDecrement(&refs_);
  // The Server is told before the delete, while the pointer still names this object.
  if (left == 0) {
    Server::Get().Destroyed(this);
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  Server::Get().Count(Server::Entry::kGetIDsOfNames);
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  const std::string name = Narrow(names[0]);
  const auto id = object_->FindMember(name);
  ids[0] = id ? *id : DISPID_UNKNOWN;
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;  // no named parameters
  if (!id) {
    Server::Get().journal().Write(
        {{"ev", "unknown_name"}, {"id", object_->id()}, {"class", object_->class_name()}, {"name", name}});
    return DISP_E_UNKNOWNNAME;
  }
  // With extra names (named parameters) the member's id is still set, but the call fails since no
  // parameter names exist.
  return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepinfo, UINT* arg_error) {
  Server::Get().Count(Server::Entry::kInvoke);
  if (params == nullptr) return E_INVALIDARG;
  wua_sim::InvokeKind kind = wua_sim::InvokeKind::kGet;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    kind = wua_sim::InvokeKind::kPut;
    // A put must pass its value as the single named argument DISPID_PROPERTYPUT; rgdispidNamedArgs
    // is read only once cNamedArgs is 1.
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
      return DISP_E_PARAMNOTOPTIONAL;
    }
  } else {
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    // Only a bare DISPATCH_METHOD is a method call; DISPATCH_METHOD|DISPATCH_PROPERTYGET is
    // treated as a get.
    if (flags == DISPATCH_METHOD) kind = wua_sim::InvokeKind::kMethod;
  }
  // DISPPARAMS holds the arguments last first.
  wua_sim::Args args;
  const UINT n = params->cArgs;
  for (UINT i = 0; i < n; ++i) {
    auto value = FromVariant(params->rgvarg[n - 1 - i]);
    if (!value) {
      // With cArgs 3, rgvarg[2] is the caller's first argument; a failure reports the DISPPARAMS
      // index.
      if (arg_error != nullptr) *arg_error = n - 1 - i;
      return DISP_E_TYPEMISMATCH;
    }
    args.push_back(std::move(*value));
  }
  const wua_sim::Outcome outcome = object_->Invoke(id, kind, args);
  // Fault counts are kept before the outcome is examined, so faults that fail the call are saved
  // too.
  Server::Get().KeepFaultCounts();
  if (!outcome.ok()) {
    // The reverse mapping: caller index 0 of 3 arguments is rgvarg index 2.
    if (outcome.bad_argument && arg_error != nullptr) *arg_error = n - 1 - *outcome.bad_argument;
    if (outcome.excepinfo && excepinfo != nullptr) FillExcepInfo(*outcome.excepinfo, excepinfo);
    return static_cast<HRESULT>(outcome.hresult);
  }
  // A failure leaves result untouched; a null result drops the value.
  if (result != nullptr) {
    VariantInit(result);
    ToVariant(outcome.value, result);
  }
  return S_OK;
}

}  // namespace wua_sim_server
