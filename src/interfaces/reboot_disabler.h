#pragma once
// Keeps Windows from restarting the endpoint on its own after updates. Every
// failure is logged inside; the caller learns nothing.

#include <string>

namespace interfaces {

class RebootDisabler {
 public:
  virtual ~RebootDisabler() = default;
  virtual void Disable(const std::string& transaction_id) = 0;
};

}  // namespace interfaces
