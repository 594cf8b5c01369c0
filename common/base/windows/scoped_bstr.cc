/*
 * Holds one BSTR. The UTF-8 constructor widens the text and copies it with SysAllocStringLen,
 * Reset frees the held string before taking another, and move assignment passes ownership through
 * Release and Reset.
 */
#include "common/base/windows/scoped_bstr.h"

#include <cassert>

#include "common/base/windows/com_functions.h"
#include "common/base/windows/wide.h"

namespace base::win {

ScopedBstr::ScopedBstr(std::string_view utf8) {
  const std::wstring wide = base::Widen(utf8);
  bstr_ = base::com::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

ScopedBstr& ScopedBstr::operator=(ScopedBstr&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

BSTR ScopedBstr::Release() {
  BSTR bstr = bstr_;
  bstr_ = nullptr;
  return bstr;
}

void ScopedBstr::Reset(BSTR bstr) {
  // The bstr_ != bstr check keeps Reset(Get()) from freeing the very string it is about to keep.
  if (bstr_ != nullptr && bstr_ != bstr) base::com::SysFreeString(bstr_);
  bstr_ = bstr;
}

BSTR* ScopedBstr::Receive() {
  assert(bstr_ == nullptr && "Receive on a holder that owns a string");
  return &bstr_;
}

std::string ScopedBstr::ToUtf8(BSTR bstr) {
  if (bstr == nullptr) return "";
  return base::Narrow(bstr, base::com::SysStringLen(bstr));
}

}  // namespace base::win
