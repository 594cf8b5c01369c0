#include "src/errors/parse_ole_err.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"

namespace errors {
namespace {

// The first error of kind T in `err`'s tree, as a handle that can be wrapped.
template <class T>
base::Error FindError(const base::Error& err) {
  if (!err) return {};
  if (dynamic_cast<const T*>(err.Info()) != nullptr) return err;
  for (const base::Error& cause : err.Causes()) {
    if (base::Error hit = FindError<T>(cause)) return hit;
  }
  return {};
}

}  // namespace

base::Error ParseOleErr(const base::Error& err) {
  const auto* ole = err.Find<olewrapper::OleError>();
  if (ole == nullptr) return err;
  const base::Error info = FindError<olewrapper::ExcepInfoError>(ole->SubError());
  if (info) {
    const auto* excepinfo = static_cast<const olewrapper::ExcepInfoError*>(info.Info());
    return base::Errorf("%w: %w HResult: %X, %X", err, info, ole->HResult(), excepinfo->SCode());
  }
  return base::Errorf("%w HResult: %X", err, ole->HResult());
}

}  // namespace errors
