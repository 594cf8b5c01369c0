#pragma once
// Variant over the result VARIANT of one call. An object it holds is kept in
// a reference shared with the Dispatches that ToIDispatch hands out.

#include "src/microsoft/olewrapper/variant.h"
#include "src/microsoft/olewrapper/windows/dispatch_service.h"
#include "common/base/windows/scoped_variant.h"

namespace olewrapper {

class VariantService final : public Variant {
 public:
  explicit VariantService(base::win::ScopedVariant ole_variant);
  ~VariantService() override;

  base::Error Clear() override;
  std::unique_ptr<Dispatch> ConvertVariantToIDispatch(Variant& other) override;
  int64_t GetVal() const override;
  RawVariant GetVariant() const override;
  std::unique_ptr<Dispatch> ToIDispatch() override;
  std::string ToString() const override;
  TypedValue Value() const override;

 private:
  // The VARIANT as it is now: VT_EMPTY once a Dispatch released the object.
  const VARIANT& Current() const;

  base::win::ScopedVariant ole_variant_;
  // Owner of the VT_DISPATCH reference; the VARIANT only shows it.
  SharedDispatchRef object_;
};

}  // namespace olewrapper
