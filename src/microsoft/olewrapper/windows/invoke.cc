#include "src/microsoft/olewrapper/windows/invoke.h"

#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/windows/argument_variants.h"
#include "src/microsoft/olewrapper/windows/hresult_error.h"
#include "src/microsoft/olewrapper/windows/scoped_excep_info.h"
#include "common/base/windows/wide.h"

namespace olewrapper {

base::Result<base::win::ScopedVariant> InvokeByName(IDispatch* dispatch, std::string_view name, WORD flags,
                                                    const Arguments& args) {
  if (dispatch == nullptr) return HResultError(E_POINTER);
  std::wstring wide_name = base::Widen(name);
  LPOLESTR names[] = {wide_name.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return HResultError(hr);

  ArgumentVariants values(args);
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{values.data(), nullptr, values.size(), 0};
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
    return OleError::FromInvoke(static_cast<uint32_t>(hr), SystemMessage(hr), excepinfo.ToError());
  }
  return result;
}

}  // namespace olewrapper
