#pragma once
// A work folder below a base folder (the working directory) that the plugin
// makes anew for one task and that no one else can change while it is in
// use: every component of its path below the base is a real folder, never a
// link or junction, and is held open so that it can be neither renamed nor
// replaced; the folder itself is new, with an access list of SYSTEM and
// Administrators only (and the account the plugin runs as, where that is
// another). Missing parents are made the same way.
//
// Where the base lets ordinary users make folders, this keeps them from
// steering what the plugin writes there, what it installs from there, and
// what its clean-up deletes.
//
// The folder goes below the base only when the base and every component of
// `relative` above the folder that is there already pass the protection
// rule of object_security.h CheckProtected (owned by a system account, no
// one else may change them). Otherwise it is made instead in the system's
// temporary folder for SYSTEM (GetTempPath2W where Windows has it, else the
// Windows folder's Temp) under a random name of 128 bits, and nothing below
// the base is made or opened for writing.

#include <memory>
#include <string>

#include "common/base/error.h"

namespace base {

class PrivateFolder {
 public:
  virtual ~PrivateFolder() = default;
  // The folder's full path, for the programs that write and read in it.
  virtual const std::string& Path() const = 0;
  // Why the folder is not below the base (the component that failed the
  // protection rule, and how), or "" when it is there.
  virtual const std::string& ElsewhereBecause() const = 0;
  // Removes the folder with everything in it, following no link at any
  // depth. The components above it stay held until the object goes.
  virtual Error Remove() = 0;
};

// `relative` is below `base` ("" is the working directory), its components
// separated by "\" or "/". Fails, having made nothing of the folder itself,
// when it is there already or when a component below `base` is a link or
// junction or no folder; where the base is not protected, when the folder
// cannot be made in the private place (the text names that place).
Result<std::unique_ptr<PrivateFolder>> MakePrivateFolder(const std::string& base, const std::string& relative);

// Removes what an earlier task left at `relative` below `base`, with
// everything in it, following no link at any depth; a missing folder is no
// error. A component below `base` that is a link or junction is refused and
// nothing is removed. Where the base or a component above the folder fails
// the protection rule, nothing is removed either and there is no error:
// MakePrivateFolder then works elsewhere.
Error RemoveLeftoverFolder(const std::string& base, const std::string& relative);

}  // namespace base
