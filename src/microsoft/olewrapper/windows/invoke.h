#pragma once
// One automation call by member name: GetIDsOfNames, then Invoke.

#include <string_view>

#include "common/base/error.h"
#include "common/base/windows/scoped_variant.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

// `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT;
// a put passes its last argument as the named DISPID_PROPERTYPUT. On failure
// the VARIANT is empty.
base::Result<base::win::ScopedVariant> InvokeByName(IDispatch* dispatch, std::string_view name, WORD flags,
                                                    const Arguments& args);

}  // namespace olewrapper
