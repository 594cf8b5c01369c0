/*
 * Formats a Guid as braced, upper-case, zero-padded hexadecimal.
 */
#include "src/microsoft/olewrapper/guid.h"

#include "common/base/format.h"

namespace olewrapper {

std::string Guid::ToString() const {
  // The first two bytes of data4 form the fourth group and the other six form the last.
  return base::Sprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                       data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                       data4[7]);
}

}  // namespace olewrapper
