// Without oleaut32 the same arithmetic is done here, so that dates read from
// substitute objects convert as they would on Windows.
#include "src/microsoft/olewrapper/variant_date.h"

#include <bit>

#include "src/microsoft/olewrapper/automation_date.h"

namespace olewrapper {

base::Result<base::Time> GetVariantDate(uint64_t payload) {
  if (auto time = AutomationDateToTime(std::bit_cast<double>(payload))) return *time;
  return base::NewError(kDateConversionFailure);
}

}  // namespace olewrapper
