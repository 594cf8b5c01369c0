/*
 * Finds NtOpenFile and RtlNtStatusToDosError in ntdll once, then uses NtOpenFile to open a single
 * checked name relative to a parent handle. OpenedPath reads back a handle's normalized NT path,
 * and IsAtName compares that path with the parent's path plus the name.
 */
#include "common/base/windows/relative_open.h"

#include <winternl.h>

#include <vector>

namespace base::win {
namespace {

using NtOpenFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

struct NtFunctions {
  NtOpenFileFn open_file = nullptr;
  RtlNtStatusToDosErrorFn to_dos_error = nullptr;
};

template <class F>
F Resolve(HMODULE module, const char* name) {
  // GetProcAddress yields null for a missing export, and OpenRelative checks both pointers before
  // using them.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// ntdll is mapped into every process from the system folder before any
// other DLL: asking for it by name loads nothing.
const NtFunctions& Nt() {
  static const NtFunctions functions = [] {
    NtFunctions f;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      f.open_file = Resolve<NtOpenFileFn>(ntdll, "NtOpenFile");
      f.to_dos_error = Resolve<RtlNtStatusToDosErrorFn>(ntdll, "RtlNtStatusToDosError");
    }
    return f;
  }();
  return functions;
}

bool IsOneComponent(const std::wstring& name) {
  // ':' is refused because it would name a stream. The size bound keeps the byte length within the
  // USHORT: at most 32766 units, which is 65532 bytes.
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos &&
         name.size() < 32767;
}

}  // namespace

ScopedFileHandle OpenRelative(HANDLE parent, const std::wstring& name, DWORD access, DWORD share, DWORD* error,
                              AtLink at_link) {
  const NtFunctions& nt = Nt();
  if (nt.open_file == nullptr || nt.to_dos_error == nullptr) {
    *error = ERROR_PROC_NOT_FOUND;
    return ScopedFileHandle();
  }
  if (!IsOneComponent(name)) {
    *error = ERROR_INVALID_NAME;
    return ScopedFileHandle();
  }
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(name.c_str());
  // Lengths are in bytes and exclude the terminating zero, so "a.cab" gives 10.
  object_name.Length = object_name.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  // A pipe server at the name may learn who opens it, not act as them.
  SECURITY_QUALITY_OF_SERVICE qos{sizeof qos, SecurityIdentification, SECURITY_STATIC_TRACKING, FALSE};
  OBJECT_ATTRIBUTES attributes;
  // With parent as the root directory, the name is looked up inside that handle only.
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, parent, nullptr);
  attributes.SecurityQualityOfService = &qos;
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const ULONG itself = at_link == AtLink::kOpenItself ? FILE_OPEN_REPARSE_POINT : 0;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE access, which is why that right is added to
  // every request.
  const NTSTATUS status = nt.open_file(&h, access | SYNCHRONIZE, &attributes, &io, share,
                                       itself | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
  // Any negative status fails, warnings included, and is turned into the Win32 code.
  if (status < 0) {
    *error = nt.to_dos_error(status);
    return ScopedFileHandle();
  }
  *error = ERROR_SUCCESS;
  return ScopedFileHandle(h);
}

std::wstring OpenedPath(HANDLE h) {
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_NT;
  std::vector<wchar_t> buf(MAX_PATH);
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), kFlags);
  // On success n counts characters without the terminator and is below buf.size(). A larger n is
  // the size needed, so one regrow suffices unless the path grows again meanwhile, which still
  // ends in the empty result below.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), kFlags);
  }
  if (n == 0 || n >= buf.size()) return L"";
  return std::wstring(buf.data(), n);
}

bool IsAtName(HANDLE child, const std::wstring& parent_path, const std::wstring& name) {
  if (parent_path.empty()) return false;
  // Example: "\Device\X\dir" with "a.cab" is expected at "\Device\X\dir\a.cab"; a parent path
  // ending in a backslash gets no second one.
  const bool root = parent_path.back() == L'\\';
  const std::wstring expected = parent_path + (root ? L"" : L"\\") + name;
  // When the system cannot tell the path, actual is empty and never equals the nonempty expected
  // text, so the answer is false.
  const std::wstring actual = OpenedPath(child);
  // As Windows compares names: a link to a sibling that differs only in
  // letter case leads nowhere outside the folder.
  return CompareStringOrdinal(actual.data(), static_cast<int>(actual.size()), expected.data(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace base::win
