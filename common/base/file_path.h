#pragma once
// Lexical path cleaning, in the style of the platform the program runs on.

#include <string>
#include <string_view>

namespace base {

enum class PathStyle {
  kPosix,    // "/" separates; no volumes
  kWindows,  // "\" and "/" separate; "C:" and "\\host\share" volumes; "\" written
};

// The platform's own style (platform code).
PathStyle NativePathStyle();

// The shortest path naming the same file by purely lexical processing:
// repeated separators collapse, "." elements go, ".." removes the element
// before it (and at the root is dropped); an empty result is ".".
std::string CleanPath(std::string_view path, PathStyle style = NativePathStyle());

}  // namespace base
