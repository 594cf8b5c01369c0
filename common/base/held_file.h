#pragma once
// A downloaded package between its check and its installation: held open
// for reading, so that while it is held no one else can write to it, rename
// it or delete it, while an installer may still open it to read. It is
// removed afterwards through a handle that follows no link, and only while
// its name still leads to the file that was held.

#include <memory>
#include <string>

#include "common/base/error.h"

namespace base {

class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // Lets go of the file and deletes it. Fails, deleting nothing, when the
  // name leads to another file by now.
  virtual Error Remove() = 0;
};

// A missing file is an error for which IsNotExist holds.
Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path);

}  // namespace base
