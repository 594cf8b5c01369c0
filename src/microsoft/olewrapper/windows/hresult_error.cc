#include "src/microsoft/olewrapper/windows/hresult_error.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/windows/wide_text.h"

namespace olewrapper {

std::string SystemMessage(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = TrimSystemMessage(Narrow(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = base::Sprintf("unknown COM error 0x%08X", static_cast<uint32_t>(hr));
  return text;
}

base::Error HResultError(HRESULT hr) {
  return OleError::New(static_cast<uint32_t>(hr), SystemMessage(hr));
}

}  // namespace olewrapper
