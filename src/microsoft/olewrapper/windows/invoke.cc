/*
 * Performs one automation call by name. The name is widened, GetIDsOfNames resolves it to a
 * DISPID, and the arguments become reversed VARIANTs in a DISPPARAMS. A put additionally gets the
 * named DISPID_PROPERTYPUT. Invoke then fills the result VARIANT, and on failure its EXCEPINFO
 * goes into the error.
 */
#include "src/microsoft/olewrapper/windows/invoke.h"

#include <iterator>
#include <string>

#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/windows/argument_variants.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"
#include "src/microsoft/olewrapper/windows/scoped_excep_info.h"
#include "common/base/windows/wide.h"

namespace olewrapper {
namespace {

// A member name as GetIDsOfNames takes it. Names are short ASCII
// identifiers, widened on the stack without an allocation per call; any
// other name goes through the full conversion.
class WideName {
 public:
  explicit WideName(std::string_view name) {
    // The check uses `<`, so the 64-slot buffer takes names of at most 63 characters and still has
    // room for the terminator.
    if (name.size() < std::size(inline_) && IsAscii(name)) {
      for (size_t i = 0; i < name.size(); ++i) inline_[i] = static_cast<wchar_t>(name[i]);
      inline_[name.size()] = L'\0';
    } else {
      converted_ = base::Widen(name);
      // text_ points into converted_ or inline_ inside this object, so copying it would leave a
      // pointer into the source object; copies are therefore deleted.
      text_ = converted_.data();
    }
  }
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;

  LPOLESTR get() { return text_; }

 private:
  static bool IsAscii(std::string_view name) {
    for (const char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }

  wchar_t inline_[64];
  std::wstring converted_;
  LPOLESTR text_ = inline_;
};

}  // namespace

base::Result<base::win::ScopedVariant> InvokeByName(IDispatch* dispatch, std::string_view name, WORD flags,
                                                    const Arguments& args) {
  // A null object fails before any COM call, with E_POINTER.
  if (dispatch == nullptr) return HResultError(E_POINTER);
  WideName wide_name(name);
  LPOLESTR names[] = {wide_name.get()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return HResultError(hr);

  ArgumentVariants values(args);
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{values.data(), nullptr, values.size(), 0};
  // Because the arguments are reversed, the last one sits in rgvarg[0], which is the position that
  // the single named DISPID_PROPERTYPUT refers to.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  base::win::ScopedVariant result;
  ScopedExcepInfo excepinfo;
  UINT arg_error = 0;
  hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Receive(),
                        excepinfo.Receive(), &arg_error);
  if (FAILED(hr)) {
    // The error combines the Invoke HRESULT, its system text and whatever the server put in
    // EXCEPINFO. The ScopedExcepInfo frees that EXCEPINFO's strings on return.
    return OleError::FromInvoke(static_cast<uint32_t>(hr), SystemMessage(hr), excepinfo.ToError());
  }
  return result;
}

}  // namespace olewrapper
