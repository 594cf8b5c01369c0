#pragma once
// A file that the plugin acts on with high rights (a program it starts, a
// file that names one), checked so that no ordinary user of the machine can
// have planted or changed it, and held open from the check on, so that what
// is read or started is what was checked.

#include <memory>
#include <string>

#include "common/base/error.h"

namespace base {

class TrustedFile {
 public:
  virtual ~TrustedFile() = default;
  // The checked path, every link resolved, in the drive-letter form
  // ("C:\dir\file"): the name to start. For a file that is not there, the
  // resolved path of its nearest folder followed by the rest of the name.
  virtual const std::string& Path() const = 0;
  // The whole file, read through the handle that was checked. A file that
  // is not there is an error for which IsNotExist holds.
  virtual Result<std::string> ReadAll() = 0;
};

// Walks `path` (absolute, local) from its volume's root, one component at a
// time, each opened inside the folder before it and never followed
// unawares; each must be protected as Windows' own files are
// (object_security.h CheckProtected). A link or junction on the way is
// accepted only when it is protected itself (the folder holding it is
// checked on the way to it); its target is then walked in the same way from
// its own root, up to 8 links in all. The file is held from then on without
// write or delete sharing (others may read it, and start it), until the
// object goes. Fails, saying why, otherwise.
//
// A file that is not there passes when the nearest folder above it that is
// there is protected, so that whoever opens it next reports its absence and
// no ordinary user can put it there meanwhile; that folder may not be a
// volume's root, where users may add folders.
Result<std::unique_ptr<TrustedFile>> OpenTrustedFile(const std::string& path);

}  // namespace base
