#pragma once
// Whether a file that the plugin acts on with high rights (a program it
// starts, a file that names one) could have been planted or changed by an
// ordinary user of the machine.

#include <string>

#include "common/base/error.h"

namespace base {

// Fails, saying why, unless `path` resolves (links followed) to a file on a
// local volume which, and every folder above which up to the volume's root,
// is protected as Windows' own files are (object_security.h CheckProtected).
// A file that is not there passes when the nearest folder above it that is
// there is protected, so that whoever opens it next reports its absence and
// no ordinary user can put it there meanwhile; that folder may not be a
// volume's root, where users may add folders.
Error CheckTrustedFile(const std::string& path);

}  // namespace base
