/*
 * Thin wrappers that resolve each advapi32 function once, into a function-local static, and then
 * forward the call. When the DLL or the function could not be had, the wrapper reports the stored
 * load error instead of calling.
 */
#include "common/base/windows/security_functions.h"

#include "common/base/windows/system_function.h"

namespace base::sec {
namespace {

template <class F>
win::SystemFunction<F> Advapi32(const char* name) {
  return win::LoadSystemFunction<F>(L"advapi32.dll", name);
}

// FALSE with the last error of why the function could not be had.
template <class F>
BOOL Missing(const win::SystemFunction<F>& f) {
  // Callers read why through GetLastError, as they would after a failing call of the real
  // function.
  SetLastError(f.error);
  return FALSE;
}

}  // namespace

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  using Fn = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
  // Resolved on the first call only; later calls reuse the stored address or error.
  static const auto f = Advapi32<Fn>("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  return f.fn != nullptr ? f.fn(text, revision, descriptor, size) : Missing(f);
}

BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
  static const auto f = Advapi32<decltype(&::OpenProcessToken)>("OpenProcessToken");
  return f.fn != nullptr ? f.fn(process, access, token) : Missing(f);
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length,
                         PDWORD returned) {
  static const auto f = Advapi32<decltype(&::GetTokenInformation)>("GetTokenInformation");
  return f.fn != nullptr ? f.fn(token, info_class, info, length, returned) : Missing(f);
}

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                      PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  static const auto f = Advapi32<decltype(&::GetSecurityInfo)>("GetSecurityInfo");
  // This function returns its error code rather than setting the last error, so the load error is
  // returned directly.
  return f.fn != nullptr ? f.fn(handle, type, info, owner, group, dacl, sacl, descriptor) : f.error;
}

BOOL GenRandom(void* buffer, ULONG length) {
  using Fn = BOOLEAN(WINAPI*)(PVOID, ULONG);
  static const auto f = Advapi32<Fn>("SystemFunction036");
  // The resolved function returns BOOLEAN; it is widened to BOOL to match the other wrappers.
  return f.fn != nullptr ? static_cast<BOOL>(f.fn(buffer, length)) : Missing(f);
}

}  // namespace base::sec
