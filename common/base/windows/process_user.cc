/*
 * Opens the current process's token for query, reads its TokenUser record into a growable buffer,
 * and hands the SID inside it to SidText.
 */
#include "common/base/windows/process_user.h"

#include <windows.h>

#include <vector>

#include "common/base/object_security.h"
#include "common/base/windows/scoped_handle.h"
#include "common/base/windows/security_functions.h"

namespace base {

std::string ProcessUserSid() {
  HANDLE raw = nullptr;
  if (!sec::OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return "";
  win::ScopedHandle token(raw);
  std::vector<BYTE> buf(256);
  DWORD size = 0;
  // Most tokens fit in 256 bytes. When one doesn't, the call fails with ERROR_INSUFFICIENT_BUFFER
  // and sets size to the bytes needed, so the buffer grows once and the query repeats.
  if (!sec::GetTokenInformation(token.Get(), TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &size)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return "";
    buf.resize(size);
    if (!sec::GetTokenInformation(token.Get(), TokenUser, buf.data(), size, &size)) return "";
  }
  const auto* sid = static_cast<const uint8_t*>(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  // The SID lies within the buffer, after the TOKEN_USER record.
  const size_t left = buf.size() - static_cast<size_t>(sid - buf.data());
  return SidText(sid, left);
}

}  // namespace base
