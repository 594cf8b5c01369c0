// Outside Windows nothing is started with high rights; the check refuses
// everything, so that code relying on it never goes ahead by mistake (its
// Linux tests give their own check).

#include "common/base/trusted_file.h"

namespace base {

Error CheckTrustedFile(const std::string& path) {
  return NewError(path + ": files are checked for protection on Windows only");
}

}  // namespace base
