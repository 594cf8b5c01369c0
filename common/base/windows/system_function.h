#pragma once
// A function of a system DLL, resolved on first use. Linking a DLL loads it,
// and every DLL it imports, at the start of every run; functions that only
// some routes need are reached this way instead, so that the other routes
// never load their DLL.

#include <windows.h>

namespace base::win {

// A function, or the system error code of why it could not be had.
template <class F>
struct SystemFunction {
  F fn = nullptr;
  DWORD error = ERROR_SUCCESS;
};

// The address of `name` in the system DLL `dll`. The DLL stays loaded for the
// rest of the process, as a linked one would.
SystemFunction<FARPROC> LoadSystemFunctionAddress(const wchar_t* dll, const char* name);

// The same as a function of type F.
template <class F>
SystemFunction<F> LoadSystemFunction(const wchar_t* dll, const char* name) {
  const SystemFunction<FARPROC> found = LoadSystemFunctionAddress(dll, name);
  // Through the generic function pointer type, which converts to and from
  // every function type without a warning.
  return {reinterpret_cast<F>(reinterpret_cast<void (*)()>(found.fn)), found.error};
}

}  // namespace base::win
