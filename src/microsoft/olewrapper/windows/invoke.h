#pragma once
// One automation call by member name: GetIDsOfNames, then Invoke.

#include <memory>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/variant.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

// `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT;
// a put passes its last argument as the named DISPID_PROPERTYPUT. The
// result is a VariantService; on failure it is null.
base::Result<std::unique_ptr<Variant>> InvokeByName(IDispatch* dispatch, std::string_view name,
                                                    WORD flags, const Arguments& args);

}  // namespace olewrapper
