#pragma once
// An owned registry key handle, closed with RegCloseKey (advapi32 loaded on
// first use).

#include <windows.h>

#include "common/base/scoped_generic.h"
#include "common/base/windows/registry_functions.h"

namespace base::win {

struct HkeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { base::reg::RegCloseKey(h); }
};

using ScopedHkey = base::ScopedGenericHandle<HkeyTraits>;

}  // namespace base::win
