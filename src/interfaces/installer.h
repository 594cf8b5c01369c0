#pragma once
// What the install route runs to put one offline package on the machine.

#include "src/interfaces/install_outcome.h"

namespace interfaces {

class Installer {
 public:
  virtual ~Installer() = default;
  // Installs the package the installer was built with, for the transaction
  // it was built for.
  virtual InstallOutcome Run() = 0;
};

}  // namespace interfaces
