#include "src/microsoft/olewrapper/readers.h"

namespace olewrapper {
namespace {

template <class T>
TypedRead<T> ReadTyped(Dispatch& object, std::string_view name, const Arguments& args) {
  TypedRead<T> read;
  auto [variant, err] = object.GetProperty(name, args);
  if (err) {
    read.error = err;
    return read;
  }
  read.raw = variant->Value();
  if (const T* v = std::get_if<T>(&read.raw)) read.value = *v;
  return read;
}

}  // namespace

base::Result<std::string> ReadText(Dispatch& object, std::string_view name, const Arguments& args) {
  auto [variant, err] = object.GetProperty(name, args);
  if (err) return {"", err};
  return {variant->ToString(), {}};
}

TypedRead<int32_t> ReadInt32(Dispatch& object, std::string_view name, const Arguments& args) {
  return ReadTyped<int32_t>(object, name, args);
}

TypedRead<bool> ReadFlag(Dispatch& object, std::string_view name, const Arguments& args) {
  return ReadTyped<bool>(object, name, args);
}

base::Result<int64_t> ReadPayload(Dispatch& object, std::string_view name, const Arguments& args) {
  auto [variant, err] = object.GetProperty(name, args);
  if (err) return {0, err};
  return {variant->GetVal(), {}};
}

base::Result<ScopedDispatch> ReadObject(Dispatch& object, std::string_view name, const Arguments& args) {
  auto [variant, err] = object.GetProperty(name, args);
  if (err) return {{}, err};
  // The Dispatch takes over the Variant's reference.
  return {ScopedDispatch(variant->ToIDispatch()), {}};
}

base::Error ForEachItem(Dispatch& collection, int32_t count,
                        const std::function<base::Error(int32_t index, Variant& item)>& each) {
  for (int32_t i = 0; i < count; ++i) {
    auto [item, err] = collection.GetProperty("Item", {i});
    if (err) return err;
    if (base::Error failed = each(i, *item)) return failed;
  }
  return {};
}

base::Error ForEachObject(Dispatch& collection, int32_t count,
                          const std::function<base::Error(int32_t index, Dispatch& item)>& each) {
  return ForEachItem(collection, count, [&](int32_t index, Variant& item) {
    ScopedDispatch object(item.ToIDispatch());
    return each(index, *object);
  });
}

}  // namespace olewrapper
