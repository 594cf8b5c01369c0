#pragma once
// The COM and automation functions of ole32.dll and oleaut32.dll, loaded on
// first use. Only the routes that drive the update agent need COM; linking
// the two DLLs would load them, and everything they pull in, at the start of
// every run. When a DLL or a function cannot be found, the HRESULT functions
// return the load failure, SysAllocStringLen returns null and the rest do
// nothing.

#include <windows.h>

#include <ole2.h>
#include <oleauto.h>

namespace base::com {

HRESULT CoInitializeEx(void* reserved, DWORD co_init);
void CoUninitialize();
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
void VariantInit(VARIANT* var);
HRESULT VariantClear(VARIANT* var);
INT VariantTimeToSystemTime(double time, SYSTEMTIME* system_time);

}  // namespace base::com
