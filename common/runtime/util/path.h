#pragma once
// Lexical path pieces with the platform's separators ("\" and "/" on
// Windows, "/" elsewhere).

#include <string>
#include <string_view>

namespace util {

bool IsPathSeparator(char c);
// The separator used when joining.
char PathSeparator();

// The last element of `path` (after the last separator); `path` when it has none.
std::string BaseName(std::string_view path);
// `path` without its last element and the separators before it; "." when
// nothing is left, the separator itself for a root.
std::string DirName(std::string_view path);
// `dir` and `name` joined by one separator; `name` alone when `dir` is "" or ".".
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace util
