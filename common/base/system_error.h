#pragma once
// A failure reported by the operating system: its error code and its text,
// optionally after an operation prefix ("rename a b: <system text>").

#include <cstdint>
#include <string>

#include "common/base/error.h"

namespace base {

class SystemError final : public ErrorInfo {
 public:
  SystemError(uint32_t code, std::string text) : code_(code), text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  // GetLastError/LSTATUS codes on Windows, errno values elsewhere.
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
  std::string text_;
};

// "<prefix><system text>", where the text is SystemErrorText(code) or, when
// the system has none, "winapi error #<code>".
Error NewSystemError(uint32_t code, const std::string& prefix = "");

// True when `err` or one of its causes is a SystemError that means "no such
// file, folder or registry key" (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
// on Windows; ENOENT elsewhere).
bool IsNotExist(const Error& err);

// The platform's own test of one code (platform code).
bool IsNotExistCode(uint32_t code);

}  // namespace base
