/*
 * Object keeps one counted IDispatch reference and leaves the counting to its Automation. Copying
 * calls AddRef, moving hands the reference over and nulls the source, and Reset or destruction
 * calls Release. Call, Get and Put all go through one helper that passes the call kind to
 * Automation::Invoke, so a handle over no object still reaches its automation and fails there as a
 * null reference does.
 */
#include "src/microsoft/olewrapper/object.h"

#include <utility>

#include "src/microsoft/olewrapper/automation.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/value.h"

namespace olewrapper {

// There is no AddRef here: the caller's count becomes the handle's, so the test's Create leaves a
// count of 1.
Object Object::Adopt(Automation& automation, RawDispatch raw) {
  Object object(automation);
  object.raw_ = raw;
  return object;
}

Object::Object(const Object& other) : automation_(other.automation_), raw_(other.raw_) {
  if (raw_) automation_->AddRef(raw_);
}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    // Counted before the old reference goes, so that an object held by both stays alive.
    if (other.raw_) other.automation_->AddRef(other.raw_);
    Reset();
    automation_ = other.automation_;
    raw_ = other.raw_;
  }
  return *this;
}

Object::Object(Object&& other) noexcept
    : automation_(other.automation_), raw_(std::exchange(other.raw_, RawDispatch{})) {}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    // Releasing first and then taking the other's reference leaves the total count unchanged, and
    // the source is nulled so that its destructor gives nothing up.
    Reset();
    automation_ = other.automation_;
    raw_ = std::exchange(other.raw_, RawDispatch{});
  }
  return *this;
}

uint32_t Object::Reset() {
  const RawDispatch raw = std::exchange(raw_, RawDispatch{});
  return raw ? automation_->Release(raw) : 0;
}

namespace {

base::Result<Value> Invoke(Automation* automation, RawDispatch raw, CallKind kind, std::string_view name,
                           const Arguments& args) {
  // Only a default-made handle has no automation to word the failure.
  if (automation == nullptr) return OleError::New(kEPointer, "no automation object");
  return automation->Invoke(raw, kind, name, args);
}

}  // namespace

base::Result<Value> Object::Call(std::string_view method, const Arguments& args) const {
  return Invoke(automation_, raw_, CallKind::kMethod, method, args);
}

base::Result<Value> Object::Get(std::string_view property, const Arguments& args) const {
  return Invoke(automation_, raw_, CallKind::kGet, property, args);
}

base::Result<Value> Object::Put(std::string_view property, const Arguments& args) const {
  return Invoke(automation_, raw_, CallKind::kPut, property, args);
}

Object Object::ObjectIn(Value value) const {
  // `value` is taken by value, so moving its Object out keeps the reference count as it was.
  if (Object* held = std::get_if<Object>(&value); held != nullptr && *held) return std::move(*held);
  return automation_ != nullptr ? Object(*automation_) : Object();
}

}  // namespace olewrapper
