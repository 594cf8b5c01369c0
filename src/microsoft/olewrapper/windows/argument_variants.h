#pragma once
// The automation values of a call's arguments, in the reversed order that
// DISPPARAMS expects, cleared after the call.

#include <vector>

#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

class ArgumentVariants {
 public:
  explicit ArgumentVariants(const Arguments& args);
  ~ArgumentVariants();
  ArgumentVariants(const ArgumentVariants&) = delete;
  ArgumentVariants& operator=(const ArgumentVariants&) = delete;

  VARIANT* data() { return values_.empty() ? nullptr : values_.data(); }
  UINT size() const { return static_cast<UINT>(values_.size()); }

 private:
  std::vector<VARIANT> values_;
};

// One argument as an automation value: text a new BSTR, a dispatch reference
// with a reference of its own (VariantClear gives it back).
void ArgumentToVariant(const Argument& arg, VARIANT* out);

}  // namespace olewrapper
