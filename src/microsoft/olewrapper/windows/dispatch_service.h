#pragma once
// Dispatch over an IDispatch reference. The reference may be shared with the
// Variant it came from (see variant.h); it is released once, by Release or
// when its last holder goes.

#include <memory>

#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"
#include "common/base/windows/scoped_com_ptr.h"

namespace olewrapper {

using SharedDispatchRef = std::shared_ptr<base::win::ScopedComPtr<IDispatch>>;

class DispatchService final : public Dispatch {
 public:
  // Over no object when `ole_dispatch` is null or holds nothing.
  explicit DispatchService(SharedDispatchRef ole_dispatch);
  // Takes over a reference the caller owns.
  static std::unique_ptr<DispatchService> Own(IDispatch* owned);

  base::Result<std::unique_ptr<Variant>> CallMethod(std::string_view name,
                                                    const Arguments& args = {}) override;
  RawDispatch GetDispatch() const override;
  base::Result<std::unique_ptr<Variant>> GetProperty(std::string_view name,
                                                     const Arguments& args = {}) override;
  base::Result<std::unique_ptr<Variant>> PutProperty(std::string_view name,
                                                     const Arguments& args) override;
  int32_t Release() override;

 private:
  IDispatch* Get() const { return ole_dispatch_ ? ole_dispatch_->Get() : nullptr; }

  SharedDispatchRef ole_dispatch_;
};

}  // namespace olewrapper
