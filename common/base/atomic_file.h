#pragma once
// Writing a whole file so that the name never shows a half-written one: the
// data goes to a new temporary file in the same folder, which then replaces
// the file of that name in one step (on Windows MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). On any failure the
// temporary file is removed and a file already under the name stays as it
// was. The temporary file is created new (never opened when it exists), so
// nothing placed under its name beforehand is written through.

#include <string>
#include <string_view>

#include "common/base/error.h"

namespace base {

// `path` is absolute; its folder must exist. Errors name the step and the
// path: "create <temporary>: <reason>", "write ...", "replace <path>: ...".
Error WriteFileAtomically(const std::string& path, std::string_view data);

// The temporary name used for `path` on the `attempt`-th try.
std::string TemporaryNameFor(const std::string& path, unsigned process_id, unsigned attempt);

}  // namespace base
