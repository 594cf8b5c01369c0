// Setup state files of any shape: the UTF-16 decoding turns every unit into
// one character and nothing else, the WimSourcePath search finds what the
// pattern "<WimSourcePath>(.+?)</WimSourcePath>" finds, and a folder taken
// from a state file is always an absolute local one. A broken property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/base/utf8.h"
#include "src/microsoft/featureupdate/feature_updater.h"

namespace {

constexpr std::string_view kOpen = "<WimSourcePath>";
constexpr std::string_view kClose = "</WimSourcePath>";

void Check(bool ok) {
  if (!ok) std::abort();
}

// Each little-endian unit, a surrogate replaced, encoded again as UTF-16
// gives the units back; the output is valid UTF-8.
void CheckUtf16(std::string_view bytes) {
  const std::string text = featureupdate::DecodeUTF16(bytes);
  std::u16string want;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    want += unit >= 0xD800 && unit <= 0xDFFF ? char16_t{0xFFFD} : unit;
  }
  Check(base::Utf16ToUtf8(want) == text);
  std::string_view rest = text;
  while (!rest.empty()) {
    uint32_t rune = 0;
    const size_t n = base::Utf8Decode(rest, &rune);
    Check(!(rune == base::kRuneError && n == 1));
    rest.remove_prefix(n);
  }
}

// Leftmost match first, then the shortest text of at least one character
// with no line break: the pattern's meaning, tried at every position.
bool ReferenceSearch(std::string_view text, std::string* found) {
  for (size_t open = 0; open + kOpen.size() <= text.size(); ++open) {
    if (text.substr(open, kOpen.size()) != kOpen) continue;
    const size_t start = open + kOpen.size();
    for (size_t end = start + 1; end + kClose.size() <= text.size(); ++end) {
      if (text[end - 1] == '\n') break;
      if (text.substr(end, kClose.size()) == kClose) {
        *found = std::string(text.substr(start, end - start));
        return true;
      }
    }
  }
  return false;
}

void CheckSearch(std::string_view text) {
  std::string got, want;
  const bool found = featureupdate::FindWimSourcePath(text, &got);
  // The reference is quadratic: only on texts short enough for that.
  if (text.size() <= 2048) {
    Check(found == ReferenceSearch(text, &want));
    if (found) Check(got == want);
  }
  if (found) Check(!got.empty() && got.find('\n') == std::string::npos);
}

// A folder from the state file starts with a drive, a colon and a
// backslash (so it stays on that drive), uses backslashes only, and is
// already clean: taking the folder of a file inside it gives it back. A
// doubled separator after the drive is read as a network volume inside the
// path ("C://b/./x" gives "C:\\b\.\"), which still stays on the drive.
void CheckFolder(std::string_view bytes) {
  const base::Result<std::string> folder = featureupdate::WindowsUpdateBoxPathFromState(std::string(bytes));
  if (folder.error()) {
    const std::string msg = folder.error().Text();
    Check(msg == "failed to find WimSourcePath in XML file" ||
          msg.rfind("WimSourcePath is not an absolute local path: ", 0) == 0);
    return;
  }
  const std::string& f = folder.value();
  const auto letter = static_cast<unsigned char>(f.empty() ? 0 : f[0]);
  Check(f.size() >= 3 && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && f[1] == ':' &&
        f[2] == '\\');
  Check(f.find('/') == std::string::npos && f.find('\n') == std::string::npos);
  Check(featureupdate::WindowsDir(f + "\\WindowsUpdateBox.exe") == f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf16(bytes);
  CheckSearch(bytes);
  CheckSearch(featureupdate::DecodeUTF16(bytes));
  CheckFolder(bytes);
  return 0;
}
