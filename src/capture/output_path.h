#pragma once
// The file a capture is written to. The path comes from an administrator on
// the command line, but it is still checked: only a plain absolute path on a
// local drive ("C:\support\endpoint.json") or a relative path
// ("endpoint.json", "..\out\endpoint.json") is taken. Refused: UNC and device
// paths (\\server\share, \\?\, \\.\), drive-relative ("C:x") and
// root-relative ("\x") forms, alternate data streams (a ":" after the drive),
// device names as any element (NUL, CON, COM1, LPT1.txt, ...), elements
// ending in a dot or a blank (Windows drops those), empty elements, wildcard
// and control characters, and paths too long for the temporary name beside
// them.

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace capture {

// The longest path taken as given; the temporary file beside it needs room
// below MAX_PATH (260).
inline constexpr size_t kMaxOutputPath = 230;

// The syntax check, the same on every platform.
base::Error CheckOutputPath(std::string_view path);

// The checked path made absolute, refused when it does not end up on a local
// drive (platform code: a relative path below a network working folder).
base::Result<std::string> ResolveOutputPath(const std::string& path);

}  // namespace capture
