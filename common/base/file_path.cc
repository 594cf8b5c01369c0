/*
 * Cleans a path by splitting it into a volume prefix, an optional root separator and the elements
 * after it, then rebuilding it from a stack of kept elements. VolumeLength finds a prefix only for
 * Windows style. CleanPath rewrites the prefix's slashes to the style's separator and then
 * resolves "." and ".." against the stack.
 */
#include "common/base/file_path.h"

#include <vector>

namespace base {
namespace {

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::kWindows && c == '\\'); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume name at the start of a Windows path: "C:" or a UNC
// "\\host\share" prefix.
size_t VolumeLength(std::string_view p, PathStyle style) {
  if (style != PathStyle::kWindows) return 0;
  if (p.size() >= 2 && p[1] == ':' && IsLetter(p[0])) return 2;
  // A UNC prefix needs two separators and a host that does not start with a separator or '.'. For
  // "\\h\s\x" the host ends at 3 and the share at 5, so the volume is "\\h\s".
  if (p.size() >= 5 && IsSeparator(p[0], style) && IsSeparator(p[1], style) && !IsSeparator(p[2], style) &&
      p[2] != '.') {
    size_t n = 3;
    while (n < p.size() && !IsSeparator(p[n], style)) ++n;  // host
    // A host with no share after it is not a volume, and neither is an empty share (a second
    // separator right after the host).
    if (n >= p.size()) return 0;
    ++n;
    if (n >= p.size() || IsSeparator(p[n], style)) return 0;
    while (n < p.size() && !IsSeparator(p[n], style)) ++n;  // share
    return n;
  }
  return 0;
}

}  // namespace

std::string CleanPath(std::string_view path, PathStyle style) {
  if (path.empty()) return ".";
  const char sep = style == PathStyle::kWindows ? '\\' : '/';
  const size_t vol_len = VolumeLength(path, style);
  std::string volume(path.substr(0, vol_len));
  for (char& c : volume) {
    if (c == '/') c = sep;
  }
  std::string_view rest = path.substr(vol_len);
  if (rest.empty()) {
    // A bare drive "C:" names that drive's current folder, so it keeps a "."; a UNC volume alone
    // comes back unchanged.
    if (vol_len > 1 && !IsSeparator(path[0], style)) return volume + ".";  // "C:" means "C:."
    return volume;
  }
  const bool rooted = IsSeparator(rest[0], style);
  std::vector<std::string_view> parts;
  size_t dotdot = 0;  // leading ".." elements kept in a relative path
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i], style)) ++i;
    const size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i], style)) ++i;
    const std::string_view elem = rest.substr(start, i - start);
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." cancels the last real element. Once only leading ".." remain, a relative path keeps
      // it ("a\..\..\b" gives "..\b") and a rooted one drops it, since the root has no parent.
      if (parts.size() > dotdot) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        ++dotdot;
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = volume;
  if (rooted) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out.append(parts[k]);
  }
  // Nothing follows the volume: "" style results such as "a/.." give ".", and "C:x\.." gives
  // "C:.". A rooted path already ends in a separator, so it is kept.
  if (out == volume) out += '.';
  return out;
}

}  // namespace base
