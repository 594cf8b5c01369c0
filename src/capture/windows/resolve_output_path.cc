/*
 * Makes an output path absolute with GetFullPathNameW and runs CheckOutputPath on the result. The
 * path is accepted only when the drive named by its first character is a fixed, removable or RAM
 * drive.
 */
#include <windows.h>

#include <vector>

#include "common/base/windows/wide.h"
#include "src/capture/output_path.h"

namespace capture {

base::Result<std::string> ResolveOutputPath(const std::string& path) {
  const std::wstring wide = base::Widen(path);
  // Called with no buffer, this returns the size needed, terminator included. A second result of
  // that size or more means the buffer was too small.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return base::NewError("the output path cannot be made absolute");
  std::vector<wchar_t> full(size);
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return base::NewError("the output path cannot be made absolute");
  const std::string absolute = base::Narrow(full.data(), got);
  // A relative path below a network working folder ends up as \\server\share\...
  if (base::Error err = CheckOutputPath(absolute)) return err;
  // The drive root is built from the first character, so C:\out\scenario.json gives C:\. Any other
  // drive type, network or unknown, is refused.
  const wchar_t root[] = {full[0], L':', L'\\', L'\0'};
  switch (GetDriveTypeW(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_RAMDISK:
      return absolute;
    default:
      return base::NewError("the output path \"" + absolute + "\" is not on a local drive");
  }
}

}  // namespace capture
