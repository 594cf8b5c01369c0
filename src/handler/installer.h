#pragma once
// What the install handler runs to put one offline package on the machine.

#include <string>

#include "src/microsoft/wua/windows_update_agent.h"

namespace handler {

// Standard output, standard error and the error of one installation; an
// empty standard error and no error mean success.
using InstallOutcome = wua::InstallOutcome;

class Installer {
 public:
  virtual ~Installer() = default;
  // The handler passes the request's transaction id; the installers work on
  // the package they were built with.
  virtual InstallOutcome Run(const std::string& arg) = 0;
};

}  // namespace handler
