#pragma once
// A downloaded package from its check until it is deleted: held open with
// read sharing only, so that while it is held no one else can write to it,
// rename it or delete it. It is checked on that handle (a regular file on a
// disk, not a link, reached by the path it was named by and no other), read
// through it, and deleted through it, so that no
// path is opened again between the check and the use.

#include <memory>
#include <string>

#include "common/base/error.h"

namespace base {

// Why a file cannot be held: the text of HoldFile's error. A missing file
// gives the system's error instead, for which IsNotExist holds; any other
// failure "cannot hold it: <system text>".
inline constexpr char kHeldElsewhere[] = "another process has it open for writing or deleting, or without sharing";
inline constexpr char kHoldDenied[] = "access is denied";
inline constexpr char kHoldFolder[] = "it is a folder";
inline constexpr char kHoldLink[] = "it is a link or junction";
// A link, junction or mount point in a folder above it (or a short name).
inline constexpr char kHoldThroughLink[] = "it is reached through a link or junction";
inline constexpr char kHoldNotDiskFile[] = "it is not a file on a disk";

class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // Writes the held file's bytes, read through the hold, to `destination`,
  // a file made anew (one already there is an error); a partial copy is
  // deleted again.
  virtual Error CopyTo(const std::string& destination) = 0;
  // Deletes the held file through the hold. Fails, deleting nothing, when
  // its name leads to another file by now (a folder on its path replaced).
  virtual Error Remove() = 0;
};

Result<std::unique_ptr<HeldFile>> HoldFile(const std::string& path);

}  // namespace base
