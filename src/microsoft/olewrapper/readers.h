#pragma once
// Small typed readers over an Object, so that code mapping automation
// objects reads one property per line instead of repeating get-convert-check
// chains. Every reader passes the failure of the call up unchanged; what a
// value of the wrong kind means is left to the caller, which gets the raw value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/olewrapper/value.h"

namespace olewrapper {

// The value of a property read that expects one kind of value.
template <class T>
struct TypedValue {
  std::optional<T> value;  // absent when the property held another kind
  Value raw;               // what the property held
};

// The text of a VT_BSTR property; "" for any other kind.
base::Result<std::string> ReadText(const Object& object, std::string_view name, const Arguments& args = {});
// A VT_I4 property; VT_I2, VT_I8 and the rest are mismatches.
base::Result<TypedValue<int32_t>> ReadInt32(const Object& object, std::string_view name, const Arguments& args = {});
// A VT_BOOL property.
base::Result<TypedValue<bool>> ReadFlag(const Object& object, std::string_view name, const Arguments& args = {});
// PayloadOf the property's value (the bits of a VT_DATE double, for one).
base::Result<int64_t> ReadPayload(const Object& object, std::string_view name, const Arguments& args = {});
// The object a property holds; no object when it holds none.
base::Result<Object> ReadObject(const Object& object, std::string_view name, const Arguments& args = {});

// Calls `each` with Item(i) of `collection` for i from 0 to count - 1, in
// order. Stops at the first failed Item read (returned unchanged) or the first
// error `each` returns. The item is given up when `each` returns, unless
// `each` moved it out.
base::Error ForEachItem(const Object& collection, int32_t count,
                        const std::function<base::Error(int32_t index, Value& item)>& each);

// ForEachItem with every item taken as an object.
base::Error ForEachObject(const Object& collection, int32_t count,
                          const std::function<base::Error(int32_t index, const Object& item)>& each);

}  // namespace olewrapper
