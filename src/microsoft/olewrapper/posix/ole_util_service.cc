/*
 * Answers both OleUtil calls outside Windows with a null pointer and the not-available failure.
 */
#include "src/microsoft/olewrapper/ole_util_service.h"

#include "src/microsoft/olewrapper/posix/not_available.h"

namespace olewrapper {

base::Result<std::unique_ptr<Variant>> OleUtilService::CallMethod(RawDispatch, std::string_view,
                                                                  const Arguments&) {
  // The result is built from a null pointer and the error together.
  return {nullptr, ComNotAvailable()};
}

base::Result<std::unique_ptr<Unknown>> OleUtilService::CreateObject(std::string_view) {
  return {nullptr, ComNotAvailable()};
}

}  // namespace olewrapper
