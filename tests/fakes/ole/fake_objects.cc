/*
 * Implements the fake Unknown, Dispatch and Variant on top of RefSlot, a single counted reference
 * into a FakeWorld. An Unknown's ToIDispatch gives each Dispatch a new slot with its own AddRef,
 * while a Variant's ToIDispatch shares the Variant's slot, so whichever holder releases first
 * empties it for all of them. A Dispatch whose slot is empty fails its calls with an
 * invalid-pointer error, and a Variant whose shared slot is empty reads as empty.
 */
#include "tests/fakes/ole/fake_objects.h"

#include <bit>

#include "src/microsoft/olewrapper/ole_error.h"

namespace fake_ole {

int32_t RefSlot::Release() {
  if (object_ == nullptr) return 0;
  wua_sim::Object* object = object_;
  // Cleared before the world's Release so that a second Release, including the destructor's,
  // returns 0 and never gives up the reference twice.
  object_ = nullptr;
  return world_->Release(object);
}

base::Result<std::unique_ptr<olewrapper::Variant>> FakeDispatch::Invoke(
    std::string_view name, wua_sim::InvokeKind kind, const olewrapper::Arguments& args) {
  // Both a null slot and one already released by a sharing holder count as no object.
  wua_sim::Object* object = slot_ ? slot_->get() : nullptr;
  if (object == nullptr) {
    return {nullptr, olewrapper::OleError::New(olewrapper::kEPointer, SystemText(olewrapper::kEPointer))};
  }
  return world_->Invoke(object, name, kind, args);
}

base::Result<std::unique_ptr<olewrapper::Variant>> FakeDispatch::CallMethod(
    std::string_view name, const olewrapper::Arguments& args) {
  return Invoke(name, wua_sim::InvokeKind::kMethod, args);
}

olewrapper::RawDispatch FakeDispatch::GetDispatch() const {
  return olewrapper::RawDispatch{slot_ ? slot_->get() : nullptr};
}

base::Result<std::unique_ptr<olewrapper::Variant>> FakeDispatch::GetProperty(
    std::string_view name, const olewrapper::Arguments& args) {
  return Invoke(name, wua_sim::InvokeKind::kGet, args);
}

base::Result<std::unique_ptr<olewrapper::Variant>> FakeDispatch::PutProperty(
    std::string_view name, const olewrapper::Arguments& args) {
  return Invoke(name, wua_sim::InvokeKind::kPut, args);
}

int32_t FakeDispatch::Release() { return slot_ ? slot_->Release() : 0; }

base::Result<std::unique_ptr<olewrapper::Dispatch>> FakeUnknown::ConvertToIDispatch() {
  return ToIDispatch(olewrapper::kIidIDispatch);
}

olewrapper::RawUnknown FakeUnknown::GetUnknown() const { return olewrapper::RawUnknown{slot_->get()}; }

base::Result<std::unique_ptr<olewrapper::Dispatch>> FakeUnknown::ToIDispatch(const olewrapper::Guid& iid) {
  wua_sim::Object* object = slot_->get();
  // The COM-initialisation check comes before any other check, so even a null object fails with
  // the not-initialised error on an uninitialised thread.
  if (auto err = world_->CheckCall("QueryInterface")) return {nullptr, err};
  uint32_t hr = 0;
  if (object == nullptr) {
    hr = olewrapper::kEPointer;
  } else if (iid != olewrapper::kIidIDispatch && iid != olewrapper::kIidIUnknown) {
    hr = kENoInterface;
  } else if (auto fault = world_->QueryInterfaceFault(object->class_name())) {
    hr = *fault;
  }
  if (hr != 0) return {nullptr, olewrapper::OleError::New(hr, SystemText(hr))};
  // The new Dispatch gets its own counted reference and slot, independent of this Unknown's.
  world_->AddRef(object);
  return {std::make_unique<FakeDispatch>(world_, std::make_shared<RefSlot>(world_, object)), {}};
}

const wua_sim::Value& FakeVariant::Current() const {
  // A Dispatch that shared the reference has released it: nothing is left.
  static const wua_sim::Value kEmpty = wua_sim::Value::Empty();
  // Without a slot the value is returned as is; only a shared reference that was released empties
  // it.
  if (slot_ && slot_->get() == nullptr) return kEmpty;
  return value_;
}

base::Error FakeVariant::Clear() {
  // Releases the counted reference once; clearing twice is harmless since the slot is reset.
  if (slot_) slot_->Release();
  slot_.reset();
  value_ = wua_sim::Value::Empty();
  return {};
}

std::unique_ptr<olewrapper::Dispatch> FakeVariant::ConvertVariantToIDispatch(olewrapper::Variant& other) {
  return other.ToIDispatch();
}

int64_t FakeVariant::GetVal() const {
  const wua_sim::Value& v = Current();
  switch (v.kind) {
    case wua_sim::Value::Kind::kI1:
    // Signed kinds are read through the unsigned type of their width, as a raw union read would
    // be: a kI2 of -2 yields 65534, not -2.
    case wua_sim::Value::Kind::kUi1: return static_cast<uint8_t>(v.number);
    case wua_sim::Value::Kind::kI2:
    case wua_sim::Value::Kind::kUi2: return static_cast<uint16_t>(v.number);
    case wua_sim::Value::Kind::kI4:
    case wua_sim::Value::Kind::kUi4: return static_cast<uint32_t>(v.number);
    case wua_sim::Value::Kind::kI8:
    case wua_sim::Value::Kind::kUi8: return v.number;
    // Floating and date kinds return their raw bit patterns; a float's 32 bits are zero-extended.
    case wua_sim::Value::Kind::kR4: return std::bit_cast<uint32_t>(static_cast<float>(v.date));
    case wua_sim::Value::Kind::kR8: return std::bit_cast<int64_t>(v.date);
    // True reads as 0xFFFF, the 16-bit all-ones pattern, not as 1.
    case wua_sim::Value::Kind::kBool: return v.number != 0 ? 0xFFFF : 0;
    case wua_sim::Value::Kind::kDate: return std::bit_cast<int64_t>(v.date);
    case wua_sim::Value::Kind::kDispatch: return static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.object.get()));
    // Empty, Null, Bstr and any other kind read as 0.
    default: return 0;
  }
}

olewrapper::RawVariant FakeVariant::GetVariant() const { return olewrapper::RawVariant{&Current()}; }

std::unique_ptr<olewrapper::Dispatch> FakeVariant::ToIDispatch() {
  // A non-object value gives a Dispatch with no slot, whose calls fail and whose GetDispatch is
  // null. Otherwise no AddRef happens, and the Dispatch shares this Variant's reference.
  if (Current().kind != wua_sim::Value::Kind::kDispatch) return std::make_unique<FakeDispatch>(world_, nullptr);
  return std::make_unique<FakeDispatch>(world_, slot_);
}

std::string FakeVariant::ToString() const {
  const wua_sim::Value& v = Current();
  return v.kind == wua_sim::Value::Kind::kBstr ? v.text : "";
}

olewrapper::TypedValue FakeVariant::Value() const {
  const wua_sim::Value& v = Current();
  switch (v.kind) {
    case wua_sim::Value::Kind::kEmpty:
    case wua_sim::Value::Kind::kNull: return std::monostate{};
    case wua_sim::Value::Kind::kI1: return static_cast<int8_t>(v.number);
    case wua_sim::Value::Kind::kI2: return static_cast<int16_t>(v.number);
    case wua_sim::Value::Kind::kI4: return static_cast<int32_t>(v.number);
    case wua_sim::Value::Kind::kI8: return v.number;
    case wua_sim::Value::Kind::kUi1: return static_cast<uint8_t>(v.number);
    case wua_sim::Value::Kind::kUi2: return static_cast<uint16_t>(v.number);
    case wua_sim::Value::Kind::kUi4: return static_cast<uint32_t>(v.number);
    case wua_sim::Value::Kind::kUi8: return static_cast<uint64_t>(v.number);
    case wua_sim::Value::Kind::kR4: return static_cast<float>(v.date);
    case wua_sim::Value::Kind::kR8: return v.date;
    case wua_sim::Value::Kind::kBool: return v.number != 0;
    case wua_sim::Value::Kind::kBstr: return v.text;
    case wua_sim::Value::Kind::kDate: return olewrapper::AutomationDate{v.date};
    case wua_sim::Value::Kind::kDispatch: return olewrapper::RawDispatch{v.object.get()};
  }
  return std::monostate{};
}

}  // namespace fake_ole
