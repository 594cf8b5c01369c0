#pragma once
// The plugin's own error record. Its flag marks the failure that reports a
// missing registry key, which callers look for among an error's causes. The
// flag is set from base::IsNotExist, the one test of a missing file or key,
// where the record's message copies the failure's text instead of wrapping it.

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

// True when `err` or one of its causes is an `Error` with the missing-key
// flag: reads the recorded verdict, it does not test system failures again.
bool IsNotExists(const base::Error& err);

}  // namespace errors
