/*
 * Splits and joins paths purely as text with the platform's IsPathSeparator and PathSeparator; the
 * file system is never consulted.
 */
#include "common/runtime/util/path.h"

namespace util {
namespace {

// Index of the last separator, scanning backwards, or npos when there is none.
size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string BaseName(std::string_view path) {
  const size_t sep = LastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string DirName(std::string_view path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::string_view::npos) return ".";
  size_t end = sep;
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  if (end == 0) return std::string(1, path[0]);
  return std::string(path.substr(0, end));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  std::string out(dir);
  if (!IsPathSeparator(out.back())) out += PathSeparator();
  out.append(name);
  return out;
}

}  // namespace util
