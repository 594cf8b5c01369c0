// The code page of program output on Windows.

#include <windows.h>

#include <climits>

#include "common/base/tool_output.h"
#include "common/base/windows/wide.h"

namespace base {
namespace {

// A program started with our console writes in that console's output code
// page (chcp); without a console, in the OEM code page.
UINT ToolCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

}  // namespace

std::string FromToolCodePage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return std::string(bytes);
  const UINT code_page = ToolCodePage();
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::string(bytes);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return Narrow(wide.data(), wide.size());
}

}  // namespace base
