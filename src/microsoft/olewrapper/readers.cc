/*
 * Implements the readers by fetching a property with Object::Get and then converting the Value it
 * returns. ReadTyped picks one alternative out and keeps the raw value beside it, while ReadText,
 * ReadPayload and ReadObject reduce the value through TextOf, PayloadOf and Object::ObjectIn.
 * ForEachItem reads Item(i) one index at a time and hands each item to a callback, and
 * ForEachObject wraps that callback so that each item arrives as an Object. A failed Get returns
 * its error from ASSIGN_OR_RETURN before any conversion is tried.
 */
#include "src/microsoft/olewrapper/readers.h"

#include <utility>

#include "common/base/status_macros.h"

namespace olewrapper {
namespace {

template <class T>
base::Result<TypedValue<T>> ReadTyped(const Object& object, std::string_view name, const Arguments& args) {
  ASSIGN_OR_RETURN(Value raw, object.Get(name, args));
  const T* typed = std::get_if<T>(&raw);
  // Braced initialisers are evaluated left to right, so *typed is copied out before raw is moved
  // into the result.
  return TypedValue<T>{typed ? std::optional<T>(*typed) : std::nullopt, std::move(raw)};
}

}  // namespace

base::Result<std::string> ReadText(const Object& object, std::string_view name, const Arguments& args) {
  ASSIGN_OR_RETURN(Value value, object.Get(name, args));
  return TextOf(std::move(value));
}

base::Result<TypedValue<int32_t>> ReadInt32(const Object& object, std::string_view name, const Arguments& args) {
  return ReadTyped<int32_t>(object, name, args);
}

base::Result<TypedValue<bool>> ReadFlag(const Object& object, std::string_view name, const Arguments& args) {
  return ReadTyped<bool>(object, name, args);
}

base::Result<int64_t> ReadPayload(const Object& object, std::string_view name, const Arguments& args) {
  ASSIGN_OR_RETURN(auto value, object.Get(name, args));
  return PayloadOf(value);
}

base::Result<Object> ReadObject(const Object& object, std::string_view name, const Arguments& args) {
  ASSIGN_OR_RETURN(auto value, object.Get(name, args));
  return object.ObjectIn(std::move(value));
}

base::Error ForEachItem(const Object& collection, int32_t count,
                        const std::function<base::Error(int32_t index, Value& item)>& each) {
  // A count of zero or less reads nothing and returns no error.
  for (int32_t i = 0; i < count; ++i) {
    ASSIGN_OR_RETURN(auto item, collection.Get("Item", {i}));
    if (base::Error failed = each(i, item)) return failed;
  }
  return {};
}

base::Error ForEachObject(const Object& collection, int32_t count,
                          const std::function<base::Error(int32_t index, const Object& item)>& each) {
  return ForEachItem(collection, count,
                     [&](int32_t index, Value& item) { return each(index, collection.ObjectIn(std::move(item))); });
}

}  // namespace olewrapper
