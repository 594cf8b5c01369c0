#include <windows.h>

#include <string>

#include "common/base/format.h"
#include "common/runtime/util/hostname.h"
#include "common/base/windows/wide.h"

namespace util {

// The physical DNS host name is the machine's own short name, unaffected by
// cluster virtual names.
base::Result<std::string> ReadHostnameFromOs() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return {{}, base::Errorf("GetComputerNameExW: error %d", static_cast<int>(GetLastError()))};
  std::wstring buf(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &size)) {
    return {{}, base::Errorf("GetComputerNameExW: error %d", static_cast<int>(GetLastError()))};
  }
  return {base::Narrow(buf.data(), size), {}};
}

}  // namespace util
