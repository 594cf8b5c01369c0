#pragma once
// IDispatch over one simulated object: names resolve to the object's
// members, Invoke converts the VARIANTs and reports failures (with
// EXCEPINFO for DISP_E_EXCEPTION) as a real automation server does.

#include <memory>

#include <windows.h>

#include <oaidl.h>

#include "tests/wua_simulator/model/object.h"

namespace wua_sim_server {

class DispatchObject final : public IDispatch {
 public:
  explicit DispatchObject(std::shared_ptr<wua_sim::Object> object);

  const std::shared_ptr<wua_sim::Object>& object() const { return object_; }
  // One more reference, taken by the server itself (not counted as an AddRef call).
  void Share() { InterlockedIncrement(&refs_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_error) override;

 private:
  ~DispatchObject() = default;

  volatile long refs_ = 1;
  std::shared_ptr<wua_sim::Object> object_;
};

}  // namespace wua_sim_server
