/*
 * Checks an output path as text only, without touching the file system. CheckOutputPath first
 * checks the whole path for length and characters, then removes a leading drive. It splits what is
 * left at either separator and passes each element to CheckElement, which calls IsDeviceName.
 * Every refusal except an empty path goes back through one wrapper that puts the full path in
 * front of the reason.
 */
#include "src/capture/output_path.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace capture {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Windows opens these devices whatever extension follows the name; COM and
// LPT also with the superscript digits 1, 2 and 3.
bool IsDeviceName(std::string_view element) {
  // Only the part before the first dot counts, and trailing blanks are dropped. So "con .txt"
  // becomes "CON" and matches, while "COM10.json" leaves the two characters "10" after the prefix
  // and is taken.
  std::string base = Upper(element.substr(0, element.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const std::array<const char*, 7> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  if (std::find(kNames.begin(), kNames.end(), base) != kNames.end()) return true;
  if (base.rfind("COM", 0) != 0 && base.rfind("LPT", 0) != 0) return false;
  const std::string digit = base.substr(3);
  // Any single ASCII digit after COM or LPT matches, 0 included.
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

base::Error CheckElement(std::string_view element) {
  if (element.empty()) return base::NewError("it has an empty element (two separators in a row, or one at the end)");
  // This comes before the trailing-dot rule, which would otherwise refuse both forms.
  if (element == "." || element == "..") return {};
  if (element.back() == '.' || element.back() == ' ') {
    return base::NewError("the element \"" + std::string(element) + "\" ends in a dot or a blank");
  }
  if (IsDeviceName(element)) return base::NewError("\"" + std::string(element) + "\" names a device");
  return {};
}

}  // namespace

base::Error CheckOutputPath(std::string_view path) {
  auto refuse = [&](const base::Error& why) {
    return base::NewError("the output path \"" + std::string(path) + "\" is refused: " + why.Text());
  };
  if (path.empty()) return base::NewError("the output path is empty");
  if (path.size() > kMaxOutputPath) {
    return refuse(base::NewError("it is longer than " + std::to_string(kMaxOutputPath) + " characters"));
  }
  for (char c : path) {
    // This runs before the drive and separator checks, so "\\?\C:\x.json" is refused here for its
    // "?" and not as a device path.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return refuse(base::NewError("it holds a control or wildcard character"));
    }
  }
  std::string_view rest = path;
  // After a drive the rest starts past its separator. "C:\out" leaves "out", and "C:\" leaves an
  // empty rest, which is refused below as an empty element.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    if (path.size() == 2 || !IsSeparator(path[2])) {
      return refuse(base::NewError("a drive without a separator after it is relative to that drive's folder"));
    }
    rest = path.substr(3);
  } else if (IsSeparator(path[0])) {
    return refuse(base::NewError("it is a network, device or root-relative path, not a local one"));
  }
  // This is checked after the drive is removed, so the drive's own colon is never seen here.
  if (rest.find(':') != std::string_view::npos) return refuse(base::NewError("a \":\" names a stream or a device"));
  std::string_view element;
  // The bound is <= so that a trailing separator yields one last empty element, which CheckElement
  // refuses. element keeps the last element for the folder check after the loop.
  for (size_t start = 0, end = 0; start <= rest.size(); start = end + 1) {
    end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    element = rest.substr(start, end - start);
    if (base::Error err = CheckElement(element)) return refuse(err);
  }
  // "." and ".." pass CheckElement in any position, but they may not end the path.
  if (element == "." || element == "..") return refuse(base::NewError("it names a folder, not a file"));
  return {};
}

}  // namespace capture
