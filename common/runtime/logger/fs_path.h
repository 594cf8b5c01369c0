#pragma once
// UTF-8 texts to file system paths and back, so that non-ASCII log file
// names survive on Windows (whose narrow paths use the ANSI code page).

#include <filesystem>
#include <string>
#include <string_view>

namespace logger {

inline std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathText(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace logger
