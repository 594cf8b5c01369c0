#pragma once
// The plugin's own error record. Its flag marks the failure that reports a
// missing registry key, which callers look for among an error's causes.

#include <string>

#include "common/base/error.h"

namespace errors {

class Error final : public base::ErrorInfo {
 public:
  explicit Error(std::string message, bool err_not_exists = false)
      : message_(std::move(message)), err_not_exists_(err_not_exists) {}

  std::string Text() const override { return message_; }
  bool ErrNotExists() const { return err_not_exists_; }

  static base::Error New(std::string message, bool err_not_exists = false);

 private:
  std::string message_;
  bool err_not_exists_;
};

// True when `err` or one of its causes is an `Error` with the missing-key flag.
bool IsNotExists(const base::Error& err);

}  // namespace errors
