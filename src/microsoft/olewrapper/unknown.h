#pragma once
// An owned IUnknown reference, released by Release or on destruction.

#include <memory>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/guid.h"
#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

class Unknown {
 public:
  virtual ~Unknown() = default;
  // QueryInterface for IID_IDispatch; the Dispatch owns a new reference.
  virtual base::Result<std::unique_ptr<Dispatch>> ConvertToIDispatch() = 0;
  virtual RawUnknown GetUnknown() const = 0;
  // Gives the reference up; later calls do nothing.
  virtual void Release() = 0;
  // QueryInterface for `iid`, wrapped as a Dispatch that owns a new reference.
  virtual base::Result<std::unique_ptr<Dispatch>> ToIDispatch(const Guid& iid) = 0;
};

}  // namespace olewrapper
