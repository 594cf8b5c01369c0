#pragma once
// What the install route runs to put one offline package on the machine.

#include <string>

#include "src/interfaces/install_outcome.h"

namespace interfaces {

class Installer {
 public:
  virtual ~Installer() = default;
  // The route passes the request's transaction id; the installers work on
  // the package they were built with.
  virtual InstallOutcome Run(const std::string& transaction_id) = 0;
};

}  // namespace interfaces
