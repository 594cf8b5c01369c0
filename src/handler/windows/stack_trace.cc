#include "src/handler/stack_trace.h"

#include <windows.h>

#include "common/base/format.h"

namespace handler {

std::string CurrentStackTrace() {
  void* frames[62];
  const USHORT n = CaptureStackBackTrace(0, 62, frames, nullptr);
  HMODULE module = GetModuleHandleW(nullptr);
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    // Offsets from the program's base address, so that they can be looked
    // up in its map file.
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    const auto base = reinterpret_cast<uintptr_t>(module);
    out += base::Sprintf("\nvtl_os_patching_plugin+0x%X", static_cast<uint64_t>(address - base));
  }
  return out;
}

}  // namespace handler
