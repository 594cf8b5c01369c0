/*
 * Converts between COM VARIANTs and the simulator's wua_sim::Value in both directions. Strings are
 * UTF-16 BSTRs on the COM side and UTF-8 on the simulated side. Objects pass through
 * Server::Unwrap and Server::Wrap, so a simulated object handed out and passed back maps to the
 * same COM wrapper.
 */
#include "tests/wua_simulator/server/variant_conversion.h"

#include "common/base/utf8.h"
#include "tests/wua_simulator/server/server.h"

namespace wua_sim_server {
namespace {

std::string Narrow(BSTR b) {
  // A null BSTR reads as the empty string, and SysStringLen supplies the length, so embedded null
  // characters are kept.
  if (b == nullptr) return "";
  return base::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(b), SysStringLen(b)));
}

BSTR Widen(const std::string& s) {
  const std::u16string w = base::Utf8ToUtf16(s);
  // The length is passed explicitly so that embedded nulls survive; the returned BSTR belongs to
  // the VARIANT it is stored in.
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(w.data()), static_cast<UINT>(w.size()));
}

}  // namespace

std::optional<wua_sim::Value> FromVariant(const VARIANT& v) {
  // VT_BYREF is masked off for the switch, and ref then selects the pointed-to value, so a
  // by-reference VT_I4 reads *plVal.
  const bool ref = (v.vt & VT_BYREF) != 0;
  switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY: return wua_sim::Value::Empty();
    case VT_NULL: return wua_sim::Value::Null();
    case VT_I1: return wua_sim::Value::Integer(wua_sim::Value::Kind::kI1, ref ? *v.pcVal : v.cVal);
    case VT_UI1: return wua_sim::Value::Integer(wua_sim::Value::Kind::kUi1, ref ? *v.pbVal : v.bVal);
    case VT_UI2: return wua_sim::Value::Integer(wua_sim::Value::Kind::kUi2, ref ? *v.puiVal : v.uiVal);
    case VT_UI4: return wua_sim::Value::Integer(wua_sim::Value::Kind::kUi4, ref ? *v.pulVal : v.ulVal);
    case VT_UI8:
      // The value is stored as a signed 64-bit number: 18446744073709551615 becomes -1, and the
      // cast back to ULONGLONG in ToVariant restores it.
      return wua_sim::Value::Integer(wua_sim::Value::Kind::kUi8, static_cast<int64_t>(ref ? *v.pullVal : v.ullVal));
    case VT_R4: return wua_sim::Value::Real(wua_sim::Value::Kind::kR4, ref ? *v.pfltVal : v.fltVal);
    case VT_R8: return wua_sim::Value::Real(wua_sim::Value::Kind::kR8, ref ? *v.pdblVal : v.dblVal);
    case VT_I2: return wua_sim::Value::I2(ref ? *v.piVal : v.iVal);
    case VT_I4: return wua_sim::Value::I4(ref ? *v.plVal : v.lVal);
    case VT_I8: return wua_sim::Value::I8(ref ? *v.pllVal : v.llVal);
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    case VT_BOOL: return wua_sim::Value::Bool((ref ? *v.pboolVal : v.boolVal) != VARIANT_FALSE);
    case VT_BSTR: return wua_sim::Value::Bstr(Narrow(ref ? *v.pbstrVal : v.bstrVal));
    case VT_DATE: return wua_sim::Value::Date(ref ? *v.pdate : v.date);
    case VT_DISPATCH: {
      IDispatch* d = ref ? *v.ppdispVal : v.pdispVal;
      // Unwrap returns null for a null pointer and for a wrapper this server did not make.
      wua_sim::Value value = wua_sim::Value::Dispatch(Server::Get().Unwrap(d));
      // A foreign object is shown by its address alone.
      if (d != nullptr && !value.object) value.text = "foreign";
      return value;
    }
    // Arrays, VT_UNKNOWN, VT_VARIANT and every other unlisted type land here.
    default: return std::nullopt;
  }
}

void ToVariant(const wua_sim::Value& value, VARIANT* out) {
  switch (value.kind) {
    case wua_sim::Value::Kind::kEmpty: out->vt = VT_EMPTY; break;
    case wua_sim::Value::Kind::kNull: out->vt = VT_NULL; break;
    case wua_sim::Value::Kind::kI1:
      out->vt = VT_I1;
      // Narrowing casts keep only the low bits, so a kUi1 whose number is 300 is written as 44.
      out->cVal = static_cast<CHAR>(value.number);
      break;
    case wua_sim::Value::Kind::kI2:
      out->vt = VT_I2;
      out->iVal = static_cast<SHORT>(value.number);
      break;
    case wua_sim::Value::Kind::kUi1:
      out->vt = VT_UI1;
      out->bVal = static_cast<BYTE>(value.number);
      break;
    case wua_sim::Value::Kind::kUi2:
      out->vt = VT_UI2;
      out->uiVal = static_cast<USHORT>(value.number);
      break;
    case wua_sim::Value::Kind::kUi4:
      out->vt = VT_UI4;
      out->ulVal = static_cast<ULONG>(value.number);
      break;
    case wua_sim::Value::Kind::kUi8:
      out->vt = VT_UI8;
      out->ullVal = static_cast<ULONGLONG>(value.number);
      break;
    case wua_sim::Value::Kind::kR4:
      out->vt = VT_R4;
      // Real kinds keep their number in date, the same field kDate uses.
      out->fltVal = static_cast<FLOAT>(value.date);
      break;
    case wua_sim::Value::Kind::kR8:
      out->vt = VT_R8;
      out->dblVal = value.date;
      break;
    case wua_sim::Value::Kind::kI4:
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(value.number);
      break;
    case wua_sim::Value::Kind::kI8:
      out->vt = VT_I8;
      out->llVal = value.number;
      break;
    case wua_sim::Value::Kind::kBool:
      out->vt = VT_BOOL;
      // Any nonzero number is written as VARIANT_TRUE (-1).
      out->boolVal = value.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case wua_sim::Value::Kind::kBstr:
      out->vt = VT_BSTR;
      out->bstrVal = Widen(value.text);
      break;
    case wua_sim::Value::Kind::kDate:
      out->vt = VT_DATE;
      out->date = value.date;
      break;
    case wua_sim::Value::Kind::kDispatch:
      out->vt = VT_DISPATCH;
      // Wrap gives the VARIANT a reference of its own; a null object yields VT_DISPATCH with a
      // null pointer rather than VT_EMPTY.
      out->pdispVal = value.object ? Server::Get().Wrap(value.object) : nullptr;
      break;
  }
}

}  // namespace wua_sim_server
