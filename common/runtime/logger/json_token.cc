/*
 * Normalizes raw JSON tokens before they are compared with known quoted names.
 */
#include "common/runtime/logger/json_token.h"

namespace logger {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string NormalizedToken(std::string_view raw) {
  while (!raw.empty() && IsSpace(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && IsSpace(raw.back())) raw.remove_suffix(1);
  std::string out(raw);
  for (char& c : out) {
    // Only ASCII letters change, so the result does not depend on the locale; quotes and inner
    // spaces stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace logger
