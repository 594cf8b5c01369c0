/*
 * Turns an HRESULT into an OleError carrying the code and the system's message for it.
 */
#include "src/microsoft/olewrapper/windows/hresult_error.h"

#include "common/base/file.h"
#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "common/base/windows/wide.h"

namespace olewrapper {

std::string SystemMessage(HRESULT hr) {
  std::string text = TrimSystemMessage(base::SystemErrorText(static_cast<uint32_t>(hr)));
  // When the system has no text for the code, the fallback names it in eight hex digits, for
  // example "unknown COM error 0x0000ABCD".
  if (text.empty()) text = base::Sprintf("unknown COM error 0x%08X", static_cast<uint32_t>(hr));
  return text;
}

base::Error HResultError(HRESULT hr) {
  return OleError::New(static_cast<uint32_t>(hr), SystemMessage(hr));
}

}  // namespace olewrapper
