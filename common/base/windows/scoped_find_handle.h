#pragma once
// An owned FindFirstFile search handle, closed with FindClose.

#include <windows.h>

#include "common/base/scoped_generic.h"

namespace base::win {

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};

using ScopedFindHandle = base::ScopedGenericHandle<FindHandleTraits>;

}  // namespace base::win
