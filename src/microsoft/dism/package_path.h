#pragma once
// The package path of an offline install comes from the agent and names a
// file that the plugin hands to DISM and then deletes, as SYSTEM: only a
// plain absolute path on a local drive is taken.

#include <string>

#include "common/base/error.h"
#include "common/base/file_path.h"

namespace dism {

// Nothing when `path` is a plain absolute path of `style`: on Windows a
// drive letter, a colon and a separator, then names without "." or "..",
// without a device name (CON, NUL, COM1, ...), a stream (":"), quotes,
// wildcards, control characters or a trailing dot or blank; no share, no
// "\\?\" or "\\.\" form. Elsewhere "/" and names without "." or ".." and
// control characters. Otherwise the error says why, the path quoted.
base::Error CheckPackagePath(const std::string& path, base::PathStyle style = base::NativePathStyle());

}  // namespace dism
