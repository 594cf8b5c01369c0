#pragma once
// The outcome of one installation, whoever installed: the update agent or an
// offline installer.

#include <string>

#include "common/base/error.h"

namespace interfaces {

// What the installer printed, what it reported as failure text, and the
// error; an empty failure text and no error mean success.
struct InstallOutcome {
  std::string stdout_text;
  std::string stderr_text;
  base::Error error;
};

}  // namespace interfaces
