/*
 * Wraps the COM and automation functions so that each is looked up in its DLL only on its first
 * call. The lookup goes through Resolve, which keeps either the function pointer or an HRESULT
 * made from the loader's Win32 error. The result is stored in a function-local static, so a failed
 * lookup is not retried and its HRESULT is returned on every later call.
 */
#include "common/base/windows/com_functions.h"

#include "common/base/windows/system_function.h"

namespace base::com {
namespace {

// A function of a DLL, or why it could not be had.
template <class F>
struct Loaded {
  F fn = nullptr;
  // S_OK when fn was found; otherwise the load error as an HRESULT.
  HRESULT failure = S_OK;
};

template <class F>
Loaded<F> Resolve(const wchar_t* dll, const char* name) {
  const win::SystemFunction<F> f = win::LoadSystemFunction<F>(dll, name);
  // HRESULT_FROM_WIN32 maps the Win32 code into the 0x8007xxxx range. For example,
  // ERROR_MOD_NOT_FOUND (126) becomes 0x8007007E.
  return {f.fn, f.fn != nullptr ? S_OK : HRESULT_FROM_WIN32(f.error)};
}

template <class F>
Loaded<F> Ole32(const char* name) {
  return Resolve<F>(L"ole32.dll", name);
}

template <class F>
Loaded<F> OleAut32(const char* name) {
  return Resolve<F>(L"oleaut32.dll", name);
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD co_init) {
  // C++ initializes a function-local static once, even when the first calls race on several
  // threads.
  static const auto f = Ole32<decltype(&::CoInitializeEx)>("CoInitializeEx");
  return f.fn != nullptr ? f.fn(reserved, co_init) : f.failure;
}

void CoUninitialize() {
  static const auto f = Ole32<decltype(&::CoUninitialize)>("CoUninitialize");
  if (f.fn != nullptr) f.fn();
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid) {
  static const auto f = Ole32<decltype(&::CLSIDFromProgID)>("CLSIDFromProgID");
  return f.fn != nullptr ? f.fn(prog_id, clsid) : f.failure;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  static const auto f = Ole32<decltype(&::CLSIDFromString)>("CLSIDFromString");
  return f.fn != nullptr ? f.fn(text, clsid) : f.failure;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  static const auto f = Ole32<decltype(&::CoCreateInstance)>("CoCreateInstance");
  return f.fn != nullptr ? f.fn(clsid, outer, context, iid, object) : f.failure;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  static const auto f = OleAut32<decltype(&::SysAllocStringLen)>("SysAllocStringLen");
  // SysAllocStringLen has no HRESULT, so a missing function gives null, the value the real
  // function returns when it cannot allocate.
  return f.fn != nullptr ? f.fn(text, length) : nullptr;
}

void SysFreeString(BSTR bstr) {
  static const auto f = OleAut32<decltype(&::SysFreeString)>("SysFreeString");
  if (f.fn != nullptr) f.fn(bstr);
}

UINT SysStringLen(BSTR bstr) {
  static const auto f = OleAut32<decltype(&::SysStringLen)>("SysStringLen");
  // Without the function, every BSTR reads as empty.
  return f.fn != nullptr ? f.fn(bstr) : 0;
}

void VariantInit(VARIANT* var) {
  static const auto f = OleAut32<decltype(&::VariantInit)>("VariantInit");
  if (f.fn != nullptr) f.fn(var);
}

HRESULT VariantClear(VARIANT* var) {
  static const auto f = OleAut32<decltype(&::VariantClear)>("VariantClear");
  return f.fn != nullptr ? f.fn(var) : f.failure;
}

INT VariantTimeToSystemTime(double time, SYSTEMTIME* system_time) {
  static const auto f = OleAut32<decltype(&::VariantTimeToSystemTime)>("VariantTimeToSystemTime");
  // FALSE is the real function's own failure result, so callers need no extra case.
  return f.fn != nullptr ? f.fn(time, system_time) : FALSE;
}

}  // namespace base::com
