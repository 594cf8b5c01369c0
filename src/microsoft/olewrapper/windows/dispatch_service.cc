/*
 * Implements the Dispatch calls over a shared IDispatch reference. Each call goes to InvokeByName
 * with the flag for a method, a property get or a property put. Release drops the shared reference
 * for every holder at once.
 */
#include "src/microsoft/olewrapper/windows/dispatch_service.h"

#include "src/microsoft/olewrapper/windows/invoke.h"

namespace olewrapper {

DispatchService::DispatchService(SharedDispatchRef ole_dispatch)
    : ole_dispatch_(std::move(ole_dispatch)) {}

// The shared pointer owns the caller's reference; a null `owned` gives a service over no object.
std::unique_ptr<DispatchService> DispatchService::Own(IDispatch* owned) {
  return std::make_unique<DispatchService>(std::make_shared<base::win::ScopedComPtr<IDispatch>>(owned));
}

base::Result<std::unique_ptr<Variant>> DispatchService::CallMethod(std::string_view name,
                                                                   const Arguments& args) {
  // Over no object, Get returns null and InvokeByName fails with E_POINTER.
  return InvokeByName(Get(), name, DISPATCH_METHOD, args);
}

RawDispatch DispatchService::GetDispatch() const { return RawDispatch{Get()}; }

base::Result<std::unique_ptr<Variant>> DispatchService::GetProperty(std::string_view name,
                                                                    const Arguments& args) {
  return InvokeByName(Get(), name, DISPATCH_PROPERTYGET, args);
}

base::Result<std::unique_ptr<Variant>> DispatchService::PutProperty(std::string_view name,
                                                                    const Arguments& args) {
  return InvokeByName(Get(), name, DISPATCH_PROPERTYPUT, args);
}

int32_t DispatchService::Release() {
  if (!ole_dispatch_) return 0;
  // Reset releases the reference once and empties it for every holder of the shared pointer,
  // including the Variant it came from. It returns the count that Release reports, or 0 when the
  // reference was already gone.
  return static_cast<int32_t>(ole_dispatch_->Reset());
}

}  // namespace olewrapper
