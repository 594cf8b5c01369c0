/*
 * Rewords a COM failure by adding its HRESULT and, for a failed invoke, its exception text and
 * scode.
 */
#include "src/microsoft/olewrapper/parse_ole_err.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"

namespace olewrapper {

base::Error ParseOleErr(const base::Error& err) {
  const auto* ole = err.Find<OleError>();
  if (ole == nullptr) return err;
  // This is empty when the failure came from OleError::New, so only the HRESULT is added.
  const base::Error info = ole->SubError().FindError<ExcepInfoError>();
  if (const auto* excepinfo = info.Find<ExcepInfoError>()) {
    return base::Errorf("%w: %w HResult: %X, %X", err, info, ole->HResult(), excepinfo->SCode());
  }
  return base::Errorf("%w HResult: %X", err, ole->HResult());
}

}  // namespace olewrapper
