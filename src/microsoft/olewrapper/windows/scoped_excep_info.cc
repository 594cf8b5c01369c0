/*
 * Holds the EXCEPINFO of one Invoke. Receive hands out a cleared structure, ToError runs any
 * deferred fill-in and copies the text out, and Reset frees the three BSTRs.
 */
#include "src/microsoft/olewrapper/windows/scoped_excep_info.h"

#include <cstring>

#include "common/base/windows/scoped_bstr.h"

namespace olewrapper {

ScopedExcepInfo::ScopedExcepInfo() { std::memset(&info_, 0, sizeof(info_)); }

EXCEPINFO* ScopedExcepInfo::Receive() {
  // Any strings from an earlier use are freed before the structure is handed out again.
  Reset();
  return &info_;
}

ExcepInfoError ScopedExcepInfo::ToError() {
  if (info_.pfnDeferredFillIn != nullptr) {
    auto fill_in = info_.pfnDeferredFillIn;
    // The callback is cleared before it is called, so a second ToError does not run it again.
    info_.pfnDeferredFillIn = nullptr;
    fill_in(&info_);
  }
  return ExcepInfoError(base::win::ScopedBstr::ToUtf8(info_.bstrDescription),
                        base::win::ScopedBstr::ToUtf8(info_.bstrSource), info_.wCode,
                        static_cast<uint32_t>(info_.scode));
}

void ScopedExcepInfo::Reset() {
  base::com::SysFreeString(info_.bstrSource);
  base::com::SysFreeString(info_.bstrDescription);
  base::com::SysFreeString(info_.bstrHelpFile);
  // Zeroing after the frees leaves null BSTRs, so a later Reset frees nothing twice.
  std::memset(&info_, 0, sizeof(info_));
}

}  // namespace olewrapper
