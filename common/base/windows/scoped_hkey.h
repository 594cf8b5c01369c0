#pragma once
// An owned registry key handle, closed with RegCloseKey.

#include <windows.h>

#include "common/base/scoped_generic.h"

namespace base::win {

struct HkeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};

using ScopedHkey = base::ScopedGenericHandle<HkeyTraits>;

}  // namespace base::win
