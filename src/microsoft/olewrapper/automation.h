#pragma once
// The one seam to COM automation: the thread's COM initialisation, object
// creation by ProgID and calls by member name. The Windows implementation
// calls the system's COM library; tests use the fake of tests/fakes/ole.
// Objects come back as counted Objects of the Automation that made them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/olewrapper/raw_handles.h"
#include "src/microsoft/olewrapper/value.h"

namespace olewrapper {

enum class CallKind { kMethod, kGet, kPut };

// The failure of a Create whose object was made but refused IDispatch
// (QueryInterface failed). It reads as the failure it wraps.
class NoDispatchError final : public base::ErrorInfo {
 public:
  explicit NoDispatchError(base::Error cause) : cause_(std::move(cause)) {}
  static base::Error New(base::Error cause) { return base::Error(std::make_shared<NoDispatchError>(std::move(cause))); }
  std::string Text() const override { return cause_.Text(); }
  std::string Detail() const override { return cause_.Detail(); }
  std::vector<base::Error> Causes() const override { return {cause_}; }

 private:
  base::Error cause_;
};

class Automation {
 public:
  virtual ~Automation() = default;
  // Initialises COM for the calling thread in the single-threaded apartment
  // model. Every result other than S_OK is a failure, S_FALSE (already
  // initialised) included.
  virtual base::Error Initialize() = 0;
  // Ends one successful Initialize of the calling thread.
  virtual void Uninitialize() = 0;
  // Creates an object by ProgID (or class id text) and asks it for IDispatch;
  // the IUnknown reference of the creation is given up before returning. An
  // object made that refused IDispatch fails with a NoDispatchError.
  virtual base::Result<Object> Create(std::string_view prog_id) = 0;
  // GetIDsOfNames, then Invoke on `object`, which the caller keeps owning; a
  // put passes its last argument as the named DISPID_PROPERTYPUT. A null
  // `object` fails with E_POINTER.
  virtual base::Result<Value> Invoke(RawDispatch object, CallKind kind, std::string_view name,
                                     const Arguments& args) = 0;
  // IUnknown::AddRef and IUnknown::Release; both return the new count.
  virtual uint32_t AddRef(RawDispatch object) = 0;
  virtual uint32_t Release(RawDispatch object) = 0;
};

}  // namespace olewrapper
