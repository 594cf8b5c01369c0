#pragma once
// The kinds of Windows kernel handle for the generic holder.

#include <windows.h>

#include "common/base/scoped_generic.h"

namespace base::win {

// Process, thread, job, event and pipe handles: null when there is none.
struct HandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::CloseHandle(h); }
};

// What CreateFile gives: INVALID_HANDLE_VALUE when there is none.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};

using ScopedHandle = base::ScopedGenericHandle<HandleTraits>;
using ScopedFileHandle = base::ScopedGenericHandle<FileHandleTraits>;

}  // namespace base::win
