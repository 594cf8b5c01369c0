/*
 * Builds the short caller position, the last directory and file name plus the line, for the text
 * layout (ending in a colon) and the JSON layout, with fixed text when the file is null.
 */
#include "common/runtime/logger/caller.h"

namespace logger {

std::string_view TrimmedPath(std::string_view path) {
  // Only '/' separates: for "/a/b/c.cc", last is 4 and second is 2, giving "b/c.cc".
  const size_t last = path.rfind('/');
  // Without the last == 0 test, last - 1 wraps to npos and "/c.cc" would lose its leading slash.
  if (last == std::string_view::npos || last == 0) return path;
  const size_t second = path.rfind('/', last - 1);
  if (second == std::string_view::npos) return path;
  return path.substr(second + 1);
}

void AppendTextCaller(std::string& out, const char* file, int line) {
  if (file == nullptr) {
    out += "????:0:";
    return;
  }
  out.append(TrimmedPath(file));
  out += ':';
  out += std::to_string(line);
  out += ':';
}

std::string JsonCaller(const char* file, int line) {
  if (file == nullptr) return "undefined";
  std::string out(TrimmedPath(file));
  out += ':';
  out += std::to_string(line);
  return out;
}

}  // namespace logger
