#pragma once
// A security descriptor made from its text form (SDDL), freed when it goes.

#include <windows.h>

#include <sddl.h>

#include <string>

#include "common/base/windows/security_functions.h"

namespace base::win {

class ScopedSecurityDescriptor {
 public:
  // Null (Get) with the thread's last error set when the text is refused.
  explicit ScopedSecurityDescriptor(const std::wstring& sddl) {
    if (!sec::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr)) {
      sd_ = nullptr;
    }
  }
  ~ScopedSecurityDescriptor() {
    if (sd_ != nullptr) LocalFree(sd_);
  }
  ScopedSecurityDescriptor(const ScopedSecurityDescriptor&) = delete;
  ScopedSecurityDescriptor& operator=(const ScopedSecurityDescriptor&) = delete;

  PSECURITY_DESCRIPTOR Get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

}  // namespace base::win
