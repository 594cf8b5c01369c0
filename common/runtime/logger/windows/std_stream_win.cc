#include <windows.h>

#include "common/base/format.h"
#include "common/runtime/logger/std_stream.h"

namespace logger {

// WriteFile on the standard handle: the C runtime's text mode cannot turn
// "\n" into "\r\n" here, and nothing is buffered behind other writers' backs.
base::Error WriteStdStream(StdStream stream, std::string_view bytes) {
  const HANDLE h = GetStdHandle(stream == StdStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return base::NewError("no standard handle");
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return base::Errorf("WriteFile: error %d", static_cast<int>(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace logger
