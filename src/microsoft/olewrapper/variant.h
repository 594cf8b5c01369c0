#pragma once
// The result VARIANT of one automation call, owned until Clear or destruction.
//
// When it holds an object (VT_DISPATCH), the Dispatch that ToIDispatch hands
// out shares the Variant's one reference: it is given up exactly once, by
// Release of that Dispatch or by Clear of the Variant, whichever comes first;
// the other one then holds nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/raw_handles.h"
#include "src/microsoft/olewrapper/typed_value.h"

namespace olewrapper {

class Variant {
 public:
  virtual ~Variant() = default;
  // VariantClear; the Variant is VT_EMPTY afterwards.
  virtual base::Error Clear() = 0;
  // ToIDispatch of `other`; this Variant is not looked at.
  virtual std::unique_ptr<Dispatch> ConvertVariantToIDispatch(Variant& other) = 0;
  // Bytes 8 to 15 of the VARIANT as a signed 64-bit number.
  virtual int64_t GetVal() const = 0;
  virtual RawVariant GetVariant() const = 0;
  // A Dispatch over the contained object; over no object unless VT_DISPATCH.
  virtual std::unique_ptr<Dispatch> ToIDispatch() = 0;
  // The text of a VT_BSTR value; "" for every other kind.
  virtual std::string ToString() const = 0;
  virtual TypedValue Value() const = 0;
};

}  // namespace olewrapper
