#pragma once
// A counted reference to an automation object (IDispatch), held the way
// ComPtr holds one: a copy adds a reference, destruction and Reset give one
// up. Calls by member name go through the Automation that made the object.

#include <cstdint>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

class Automation;
struct Value;

class Object {
 public:
  // No object and no automation; calls fail with E_POINTER.
  Object() = default;
  // No object, over `automation`: calls fail the way calls on a null
  // reference fail there (E_POINTER with the system's text).
  explicit Object(Automation& automation) : automation_(&automation) {}
  // Takes over one reference to `raw` that the caller already counted.
  static Object Adopt(Automation& automation, RawDispatch raw);

  Object(const Object& other);
  Object& operator=(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(Object&& other) noexcept;
  ~Object() { Reset(); }

  // The raw reference, still owned by this handle; null over no object.
  RawDispatch raw() const { return raw_; }
  explicit operator bool() const { return raw_.ptr != nullptr; }
  // The same object (by its IDispatch reference).
  bool operator==(const Object& other) const { return raw_ == other.raw_; }

  // Gives the reference up now; returns the count the object reports
  // afterwards, 0 when the handle held nothing. It holds nothing afterwards.
  uint32_t Reset();

  // DISPATCH_METHOD.
  base::Result<Value> Call(std::string_view method, const Arguments& args = {}) const;
  // DISPATCH_PROPERTYGET, with the arguments of an indexed property.
  base::Result<Value> Get(std::string_view property, const Arguments& args = {}) const;
  // DISPATCH_PROPERTYPUT; the last argument is the value.
  base::Result<Value> Put(std::string_view property, const Arguments& args) const;

  // The object `value` holds; no object over the same automation when it
  // holds none (so that calls on it fail as they would on a null reference).
  Object ObjectIn(Value value) const;

 private:
  Automation* automation_ = nullptr;
  RawDispatch raw_;
};

}  // namespace olewrapper
