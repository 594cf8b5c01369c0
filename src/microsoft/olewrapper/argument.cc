/*
 * Renders an Argument as its kind word followed by its value, by visiting the stored variant; text
 * is quoted and a dispatch reference shows its address in hex.
 */
#include "src/microsoft/olewrapper/argument.h"

#include "common/base/format.h"

namespace olewrapper {

std::string Argument::Describe() const {
  struct Visitor {
    std::string operator()(const std::string& s) const { return "text " + base::Quote(s); }
    std::string operator()(int32_t v) const { return base::Sprintf("int32 %d", v); }
    std::string operator()(int64_t v) const { return base::Sprintf("int64 %d", v); }
    std::string operator()(bool v) const { return base::Sprintf("bool %t", v); }
    // Only the pointer's value is printed; the referenced object is never called.
    std::string operator()(RawDispatch d) const {
      return base::Sprintf("dispatch %#x", reinterpret_cast<uintptr_t>(d.ptr));
    }
  };
  return std::visit(Visitor{}, value_);
}

}  // namespace olewrapper
