#include <windows.h>

#include <string>

#include "common/base/format.h"
#include "common/runtime/util/hostname.h"
#include "common/base/windows/wide.h"

namespace util {
namespace {

// A DNS host name has at most 63 characters; longer ones take a second call.
constexpr DWORD kUsualNameCapacity = 64;

base::Error ReadError() {
  return base::Errorf("GetComputerNameExW: error %d", static_cast<int>(GetLastError()));
}

}  // namespace

// The physical DNS host name is the machine's own short name, unaffected by
// cluster virtual names. Each call reads the registry, so the usual name is
// read in one call.
base::Result<std::string> ReadHostnameFromOs() {
  std::wstring buf(kUsualNameCapacity, L'\0');
  DWORD size = kUsualNameCapacity;
  if (GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &size)) {
    return base::Narrow(buf.data(), size);
  }
  // Too small: `size` now counts the name and its terminator.
  if (GetLastError() != ERROR_MORE_DATA || size == 0) return ReadError();
  buf.assign(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &size)) return ReadError();
  return base::Narrow(buf.data(), size);
}

}  // namespace util
