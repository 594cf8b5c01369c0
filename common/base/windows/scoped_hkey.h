#pragma once
// An owned registry key handle, closed with RegCloseKey.

#include <windows.h>

#include "common/base/windows/scoped_handle.h"

namespace base::win {

struct HkeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};

using ScopedHkey = ScopedGenericHandle<HkeyTraits>;

}  // namespace base::win
