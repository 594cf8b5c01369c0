/*
 * Decides whether a package path is a plain absolute path of the given style, with an empty reason
 * when it is and a short reason text when it is not. Problem runs its checks in a fixed order:
 * length, control characters, the absolute prefix (drive letter, colon and separator on Windows, a
 * leading slash elsewhere), then each name that Names splits out. On Windows each name also goes
 * through WindowsNameProblem and IsDeviceName. The first check that fails gives the reason, and
 * CheckPackagePath wraps it in an error that quotes the path.
 */
#include "src/microsoft/dism/package_path.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "common/base/format.h"

namespace dism {
namespace {

// Longer than any path Windows' own tools take without the "\\?\" form.
constexpr size_t kMaxPath = 4096;

// On Windows both slashes separate names. Elsewhere only '/' does, so a backslash stays part of a
// name.
bool IsSeparator(char c, base::PathStyle style) {
  return c == '/' || (style == base::PathStyle::kWindows && c == '\\');
}

// Each byte goes through unsigned char first, because std::toupper on a negative char value is
// undefined.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in any folder, with any
// extension ("nul.cab" too).
bool IsDeviceName(std::string_view name) {
  // The stem is the text before the first dot. With no dot, find gives npos and substr keeps the
  // whole name, so "nul.cab" gives "NUL" and "com1" gives "COM1".
  const std::string stem = Upper(name.substr(0, name.find('.')));
  static const std::array<const char*, 4> kFixed = {"CON", "PRN", "AUX", "NUL"};
  for (const char* d : kFixed) {
    if (stem == d) return true;
  }
  // Only one digit from 1 to 9 makes a device name. "COM10" has five characters and "COM0" fails
  // the digit test, so both are taken.
  return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// Why one name of a Windows path is refused, or "".
std::string WindowsNameProblem(std::string_view name) {
  for (const char c : name) {
    // The colon here refuses streams such as "kb.cab:stream". The drive's own colon never gets
    // here, because Problem has already removed the prefix.
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return "a reserved character";
  }
  // name.back() needs a non-empty name; Problem refuses empty names before it calls this.
  if (name.back() == '.' || name.back() == ' ') return "a name ending in a dot or blank";
  if (IsDeviceName(name)) return "a device name";
  return "";
}

// Empty names are kept. "a\\\\b" gives "a", "", "b", a trailing separator gives an empty last
// name, and an empty rest gives one empty name, so a bare "C:\\" is refused as an empty name.
std::vector<std::string_view> Names(std::string_view rest, base::PathStyle style) {
  std::vector<std::string_view> names;
  size_t from = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i], style)) {
      names.push_back(rest.substr(from, i - from));
      from = i + 1;
    }
  }
  return names;
}

std::string Problem(const std::string& path, base::PathStyle style) {
  // The length is counted in bytes and checked first, so a 5000-byte path reports "too long"
  // whatever else it holds.
  if (path.size() > kMaxPath) return "too long";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x00 to 0x1F and 0x7F are refused. Bytes of 0x80 and above pass, so UTF-8 names are
    // taken.
    if (u < 0x20 || u == 0x7f) return "a control character";
  }
  std::string_view rest = path;
  if (style == base::PathStyle::kWindows) {
    // "\\\\server\\share", "\\\\?\\C:" and "C:kb.cab" all fail here, since the second byte is not
    // a colon or the third is not a separator.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       IsSeparator(path[2], style);
    if (!drive) return "not an absolute path on a local drive";
    rest.remove_prefix(3);
  } else {
    if (path.empty() || path[0] != '/') return "not an absolute path";
    rest.remove_prefix(1);
  }
  // Within a name the order is: empty, then "." or "..", then the Windows rules. The first match
  // returns.
  for (const std::string_view name : Names(rest, style)) {
    if (name.empty()) return "an empty name";
    if (name == "." || name == "..") return "a relative name";
    if (style == base::PathStyle::kWindows) {
      if (std::string why = WindowsNameProblem(name); !why.empty()) return why;
    }
  }
  return "";
}

}  // namespace

// An empty reason gives a default base::Error, which means no error.
base::Error CheckPackagePath(const std::string& path, base::PathStyle style) {
  const std::string why = Problem(path, style);
  if (why.empty()) return {};
  return base::Errorf("refused filepath %q: %s", path, why);
}

}  // namespace dism
