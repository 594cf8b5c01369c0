/*
 * Trims both ends by finding the first and last characters outside `chars`.
 */
#include "common/base/strings.h"

namespace base {

std::string_view Trim(std::string_view text, std::string_view chars) {
  const size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  // For "  ab ", first is 2 and last is 3, giving length 2.
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

}  // namespace base
