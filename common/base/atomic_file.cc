/*
 * Names a write's temporary file: the path, then the process id in hex, then the try number.
 */
#include "common/base/atomic_file.h"

#include "common/base/format.h"

namespace base {

std::string TemporaryNameFor(const std::string& path, unsigned process_id, unsigned attempt) {
  return Sprintf("%s.%x-%d.tmp", path, process_id, attempt);
}

}  // namespace base
