#pragma once
// Calls by member name on an IDispatch reference. The reference is given up
// by Release or, when Release was not called, on destruction.

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

class Variant;

class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // DISPATCH_METHOD. On failure the Variant is not set.
  virtual base::Result<std::unique_ptr<Variant>> CallMethod(std::string_view name,
                                                            const Arguments& args = {}) = 0;
  // The raw reference, still owned by this Dispatch; null over no object.
  virtual RawDispatch GetDispatch() const = 0;
  // DISPATCH_PROPERTYGET, with the arguments of an indexed property.
  virtual base::Result<std::unique_ptr<Variant>> GetProperty(std::string_view name,
                                                             const Arguments& args = {}) = 0;
  // DISPATCH_PROPERTYPUT; the last argument is the value (named DISPID_PROPERTYPUT).
  virtual base::Result<std::unique_ptr<Variant>> PutProperty(std::string_view name,
                                                             const Arguments& args) = 0;
  // Gives the reference up and returns the count IUnknown::Release reports;
  // 0 and nothing else once the reference is gone.
  virtual int32_t Release() = 0;
};

}  // namespace olewrapper
