/*
 * Implements Variant over one result VARIANT. A VT_DISPATCH payload is owned through a shared
 * reference that every DispatchService from ToIDispatch also holds. The VARIANT itself is then
 * never cleared, only forgotten. Reads go through Current, which reports VT_EMPTY once the shared
 * reference has been released.
 */
#include "src/microsoft/olewrapper/windows/variant_service.h"

#include "src/microsoft/olewrapper/windows/hresult_error.h"
#include "common/base/windows/scoped_bstr.h"

namespace olewrapper {

VariantService::VariantService(base::win::ScopedVariant ole_variant) : ole_variant_(std::move(ole_variant)) {
  VARIANT& v = ole_variant_.Get();
  // The VARIANT's dispatch reference is now owned by object_. Only the stored pointer remains in
  // the VARIANT.
  if (v.vt == VT_DISPATCH) object_ = std::make_shared<base::win::ScopedComPtr<IDispatch>>(v.pdispVal);
}

VariantService::~VariantService() {
  // The object's reference is given up by the last of its holders.
  if (object_) ole_variant_.Forget();
}

base::Error VariantService::Clear() {
  if (object_) {
    // Reset releases the object for every holder of the shared pointer, not just for this Variant.
    object_->Reset();
    object_.reset();
    ole_variant_.Forget();
    return {};
  }
  // Any other kind is cleared with VariantClear, and a failing HRESULT becomes an OleError.
  const HRESULT hr = ole_variant_.Reset();
  if (FAILED(hr)) return HResultError(hr);
  return {};
}

std::unique_ptr<Dispatch> VariantService::ConvertVariantToIDispatch(Variant& other) {
  return other.ToIDispatch();
}

const VARIANT& VariantService::Current() const {
  // Once a Dispatch gave the shared object up, the stored pointer is stale.
  static const VARIANT kEmpty{};
  // Example: ToIDispatch hands out a DispatchService, its Release empties the shared pointer, and
  // from then on every read here sees VT_EMPTY.
  if (object_ && !*object_) return kEmpty;
  return ole_variant_.Get();
}

// The 64-bit field is read whatever the kind, so for narrower kinds the upper bytes are those of
// the zeroed VARIANT.
int64_t VariantService::GetVal() const { return Current().llVal; }

RawVariant VariantService::GetVariant() const { return RawVariant{&Current()}; }

std::unique_ptr<Dispatch> VariantService::ToIDispatch() {
  // Any other kind gives a Dispatch over no object, whose calls fail with E_POINTER.
  if (Current().vt != VT_DISPATCH) return std::make_unique<DispatchService>(nullptr);
  return std::make_unique<DispatchService>(object_);
}

std::string VariantService::ToString() const {
  const VARIANT& v = Current();
  // Only a BSTR gives text; every other kind, numbers included, gives an empty string.
  if (v.vt != VT_BSTR) return "";
  return base::win::ScopedBstr::ToUtf8(v.bstrVal);
}

TypedValue VariantService::Value() const {
  const VARIANT& v = Current();
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return std::monostate{};
    case VT_I4: return static_cast<int32_t>(v.lVal);
    case VT_BOOL: return v.boolVal != 0;
    case VT_BSTR: return base::win::ScopedBstr::ToUtf8(v.bstrVal);
    case VT_I1: return static_cast<int8_t>(v.cVal);
    case VT_UI1: return static_cast<uint8_t>(v.bVal);
    case VT_I2: return static_cast<int16_t>(v.iVal);
    case VT_UI2: return static_cast<uint16_t>(v.uiVal);
    case VT_UI4: return static_cast<uint32_t>(v.ulVal);
    case VT_I8: return static_cast<int64_t>(v.llVal);
    case VT_UI8: return static_cast<uint64_t>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return AutomationDate{v.date};
    case VT_DISPATCH: return RawDispatch{v.pdispVal};
    case VT_UNKNOWN: return RawUnknown{v.punkVal};
    // Kinds not listed, arrays and by-reference values among them, are reported by their raw
    // VARTYPE.
    default: return UnsupportedKind{v.vt};
  }
}

}  // namespace olewrapper
