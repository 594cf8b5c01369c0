#pragma once
// The advapi32 security calls of the platform layer, resolved on first use
// (system_function.h): only the routes that start programs or check folders
// load advapi32. Each returns FALSE (or an error code) with the thread's last
// error set when the DLL or the function is missing.

#include <windows.h>

#include <aclapi.h>

namespace base::sec {

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size);
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length,
                         PDWORD returned);
DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                      PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
// RtlGenRandom: `length` bytes from the system's random source.
BOOL GenRandom(void* buffer, ULONG length);

}  // namespace base::sec
