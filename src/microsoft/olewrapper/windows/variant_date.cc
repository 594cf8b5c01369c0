#include "src/microsoft/olewrapper/variant_date.h"

#include <bit>

#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

base::Result<base::Time> GetVariantDate(uint64_t payload) {
  SYSTEMTIME st;
  if (!base::com::VariantTimeToSystemTime(std::bit_cast<double>(payload), &st)) {
    return base::NewError(kDateConversionFailure);
  }
  // The milliseconds are dropped: dates are reported in whole seconds.
  return base::Time::FromCivil({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0});
}

}  // namespace olewrapper
