#pragma once
// Small typed readers over Dispatch, so that code mapping automation objects
// reads one property per line instead of repeating get-convert-check chains.
// Every reader passes the failure of the call up unchanged; what a value of
// the wrong kind means is left to the caller, which gets the raw value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/scoped_ref.h"
#include "src/microsoft/olewrapper/typed_value.h"
#include "src/microsoft/olewrapper/variant.h"

namespace olewrapper {

// A property read that expects one kind of value.
template <class T>
struct TypedRead {
  std::optional<T> value;  // absent when the property held another kind
  TypedValue raw;          // what the property held
  base::Error error;       // the call's own failure
};

// The text of a VT_BSTR property; "" for any other kind.
base::Result<std::string> ReadText(Dispatch& object, std::string_view name, const Arguments& args = {});
// A VT_I4 property; VT_I2, VT_I8 and the rest are mismatches.
TypedRead<int32_t> ReadInt32(Dispatch& object, std::string_view name, const Arguments& args = {});
// A VT_BOOL property.
TypedRead<bool> ReadFlag(Dispatch& object, std::string_view name, const Arguments& args = {});
// Bytes 8 to 15 of the property's VARIANT (the bits of a VT_DATE double).
base::Result<int64_t> ReadPayload(Dispatch& object, std::string_view name, const Arguments& args = {});
// The object a property holds, held; a Dispatch over no object when it holds none.
base::Result<ScopedDispatch> ReadObject(Dispatch& object, std::string_view name, const Arguments& args = {});

// Calls `each` with Item(i) of `collection` for i from 0 to count - 1, in
// order. Stops at the first failed Item read (returned unchanged) or the first
// error `each` returns. The item is given up when `each` returns.
base::Error ForEachItem(Dispatch& collection, int32_t count,
                        const std::function<base::Error(int32_t index, Variant& item)>& each);

// ForEachItem with every item taken as an object, given up when `each` returns.
base::Error ForEachObject(Dispatch& collection, int32_t count,
                          const std::function<base::Error(int32_t index, Dispatch& item)>& each);

}  // namespace olewrapper
