/*
 * Builds the automation values of a call. ArgumentToVariant turns one Argument into a VARIANT by
 * visiting whichever alternative it holds. ArgumentVariants converts a whole argument list,
 * keeping up to four values inline and a longer list in a vector, and its destructor clears each
 * value it filled.
 */
#include "src/microsoft/olewrapper/windows/argument_variants.h"

#include <cstring>
#include <iterator>

#include "common/base/windows/scoped_bstr.h"

namespace olewrapper {

void ArgumentToVariant(const Argument& arg, VARIANT* out) {
  // The VARIANT is zeroed before VariantInit, so payload bytes that the chosen kind does not write
  // read as 0.
  std::memset(out, 0, sizeof(*out));
  base::com::VariantInit(out);
  struct Visitor {
    VARIANT* v;
    void operator()(const std::string& text) const {
      v->vt = VT_BSTR;
      // Release hands the new BSTR to the VARIANT, and the VariantClear in ~ArgumentVariants frees
      // it.
      v->bstrVal = base::win::ScopedBstr(text).Release();
    }
    void operator()(int32_t n) const {
      v->vt = VT_I4;
      v->lVal = n;
    }
    void operator()(int64_t n) const {
      v->vt = VT_I8;
      v->llVal = n;
    }
    void operator()(bool flag) const {
      v->vt = VT_BOOL;
      v->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    }
    void operator()(RawDispatch raw) const {
      auto* dispatch = static_cast<IDispatch*>(raw.ptr);
      // The extra reference is balanced by the Release that VariantClear performs; a null dispatch
      // is stored as a null VT_DISPATCH without any AddRef.
      if (dispatch != nullptr) dispatch->AddRef();
      v->vt = VT_DISPATCH;
      v->pdispVal = dispatch;
    }
  };
  std::visit(Visitor{out}, arg.value());
}

ArgumentVariants::ArgumentVariants(const Arguments& args) : size_(static_cast<UINT>(args.size())) {
  if (args.size() > std::size(inline_)) {
    heap_.resize(args.size());
    values_ = heap_.data();
  }
  // The arguments are stored back to front, as DISPPARAMS expects: with three arguments, args[0]
  // lands in values_[2] and args[2] in values_[0].
  for (size_t i = 0; i < args.size(); ++i) ArgumentToVariant(args[i], &values_[args.size() - 1 - i]);
}

ArgumentVariants::~ArgumentVariants() {
  for (UINT i = 0; i < size_; ++i) base::com::VariantClear(&values_[i]);
}

}  // namespace olewrapper
