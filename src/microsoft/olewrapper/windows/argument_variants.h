#pragma once
// The automation values of a call's arguments, in the reversed order that
// DISPPARAMS expects, cleared after the call. Calls take at most a few
// arguments, so they are held inline; only a longer list takes the heap.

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

  VARIANT* data() { return size_ == 0 ? nullptr : values_; }
  UINT size() const { return size_; }

 private:
  VARIANT inline_[4];
  std::vector<VARIANT> heap_;
  VARIANT* values_ = inline_;
  UINT size_ = 0;
};

// One argument as an automation value: text a new BSTR, a dispatch reference
// with a reference of its own (VariantClear gives it back).
void ArgumentToVariant(const Argument& arg, VARIANT* out);

}  // namespace olewrapper
