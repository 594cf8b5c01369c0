#pragma once
// The policy writer behind the auto-updates and disable routes.

#include <string>

#include "model/patching/auto_updates_message.h"

namespace interfaces {

class OSAutoUpdatesHandler {
 public:
  virtual ~OSAutoUpdatesHandler() = default;
  // Writes the policy the message asks for. Every failure is logged inside;
  // none reaches the caller.
  virtual void Handle(const std::string& transaction_id, const patching::OSPatchingAutoUpdatesInputMessage& message) = 0;
};

}  // namespace interfaces
