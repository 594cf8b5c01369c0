/*
 * Maps a result VARIANT to a Value by its VARTYPE. Scalars and text are copied out, and a
 * VT_DISPATCH reference is moved into an Object.
 */
#include "src/microsoft/olewrapper/windows/variant_value.h"

#include "common/base/windows/scoped_bstr.h"

namespace olewrapper {

Value TakeValue(base::win::ScopedVariant& variant, Automation& automation) {
  const VARIANT& v = variant.Get();
  switch (v.vt) {
    case VT_EMPTY: return Empty{};
    case VT_NULL: return Null{};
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
    case VT_DISPATCH: {
      const RawDispatch raw{v.pdispVal};
      // The pointer is copied before Forget zeroes the VARIANT, so the caller's later clear no
      // longer releases the reference.
      variant.Forget();
      // A null VT_DISPATCH gives an Object that holds no reference.
      return raw ? Object::Adopt(automation, raw) : Object(automation);
    }
    // The pointer is copied without AddRef, so its reference still belongs to the VARIANT.
    case VT_UNKNOWN: return RawUnknown{v.punkVal};
    default: return UnsupportedKind{v.vt};
  }
}

}  // namespace olewrapper
