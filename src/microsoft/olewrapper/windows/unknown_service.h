#pragma once
// Unknown over an owned IUnknown reference.

#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"
#include "common/base/windows/scoped_com_ptr.h"

namespace olewrapper {

class UnknownService final : public Unknown {
 public:
  // Takes over a reference the caller owns.
  explicit UnknownService(IUnknown* unknown) : unknown_(unknown) {}

  base::Result<std::unique_ptr<Dispatch>> ConvertToIDispatch() override;
  RawUnknown GetUnknown() const override { return RawUnknown{unknown_.Get()}; }
  void Release() override { unknown_.Reset(); }
  base::Result<std::unique_ptr<Dispatch>> ToIDispatch(const Guid& iid) override;

 private:
  base::win::ScopedComPtr<IUnknown> unknown_;
};

}  // namespace olewrapper
