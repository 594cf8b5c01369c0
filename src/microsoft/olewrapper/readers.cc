#include "src/microsoft/olewrapper/readers.h"

#include <utility>

namespace olewrapper {
namespace {

template <class T>
TypedRead<T> ReadTyped(const Object& object, std::string_view name, const Arguments& args) {
  TypedRead<T> read;
  auto [value, err] = object.Get(name, args);
  if (err) {
    read.error = err;
    return read;
  }
  read.raw = std::move(value);
  if (const T* v = std::get_if<T>(&read.raw)) read.value = *v;
  return read;
}

}  // namespace

base::Result<std::string> ReadText(const Object& object, std::string_view name, const Arguments& args) {
  auto [value, err] = object.Get(name, args);
  if (err) return {"", err};
  return {TextOf(std::move(value)), {}};
}

TypedRead<int32_t> ReadInt32(const Object& object, std::string_view name, const Arguments& args) {
  return ReadTyped<int32_t>(object, name, args);
}

TypedRead<bool> ReadFlag(const Object& object, std::string_view name, const Arguments& args) {
  return ReadTyped<bool>(object, name, args);
}

base::Result<int64_t> ReadPayload(const Object& object, std::string_view name, const Arguments& args) {
  auto [value, err] = object.Get(name, args);
  if (err) return {0, err};
  return {PayloadOf(value), {}};
}

base::Result<Object> ReadObject(const Object& object, std::string_view name, const Arguments& args) {
  auto [value, err] = object.Get(name, args);
  if (err) return {{}, err};
  return {object.ObjectIn(std::move(value)), {}};
}

base::Error ForEachItem(const Object& collection, int32_t count,
                        const std::function<base::Error(int32_t index, Value& item)>& each) {
  for (int32_t i = 0; i < count; ++i) {
    auto [item, err] = collection.Get("Item", {i});
    if (err) return err;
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
