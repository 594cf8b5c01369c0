#include "common/pluginUtils/process_mitigations.h"

#include <windows.h>

#include "common/base/system_error.h"

namespace pluginUtils {
namespace {

// PROCESS_MITIGATION_POLICY values and the policy records' flag bits, as
// Windows defines them (older SDK headers lack the redirection policy).
constexpr int kProcessImageLoadPolicy = 10;
constexpr int kProcessRedirectionTrustPolicy = 16;
constexpr DWORD kNoRemoteImages = 1u << 0;
constexpr DWORD kNoLowMandatoryLabelImages = 1u << 1;
constexpr DWORD kPreferSystem32Images = 1u << 2;
constexpr DWORD kEnforceRedirectionTrust = 1u << 0;

// PROCESS_MITIGATION_IMAGE_LOAD_POLICY and
// PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY: one DWORD of flags each.
struct PolicyFlags {
  DWORD flags;
};

using SetProcessMitigationPolicyFn = BOOL(WINAPI*)(int policy, PVOID buffer, SIZE_T length);

std::vector<std::string>& Refused() {
  static std::vector<std::string> refused;
  return refused;
}

void Apply(SetProcessMitigationPolicyFn set_policy, const char* name, int policy, DWORD flags) {
  PolicyFlags record{flags};
  // Windows 7 has no such call: every policy counts as refused.
  const DWORD code = set_policy == nullptr                             ? ERROR_PROC_NOT_FOUND
                     : set_policy(policy, &record, sizeof record) != 0 ? ERROR_SUCCESS
                                                                       : GetLastError();
  if (code != ERROR_SUCCESS) Refused().push_back(base::NewSystemError(code, std::string(name) + ": ").Text());
}

}  // namespace

void ApplyProcessMitigations() {
  // kernel32 is in every process; resolving from it loads nothing.
  const auto set_policy = reinterpret_cast<SetProcessMitigationPolicyFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessMitigationPolicy")));
  Apply(set_policy, "ProcessRedirectionTrustPolicy", kProcessRedirectionTrustPolicy, kEnforceRedirectionTrust);
  Apply(set_policy, "ProcessImageLoadPolicy", kProcessImageLoadPolicy,
        kNoRemoteImages | kNoLowMandatoryLabelImages | kPreferSystem32Images);
}

const std::vector<std::string>& RefusedProcessMitigations() { return Refused(); }

}  // namespace pluginUtils
