#pragma once
// Object creation by ProgID and calls on a raw IDispatch reference.

#include <memory>
#include <string_view>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/raw_handles.h"
#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/variant.h"

namespace olewrapper {

class OleUtil {
 public:
  virtual ~OleUtil() = default;
  // Calls a method of the object behind `dispatch`, which the caller keeps owning.
  virtual base::Result<std::unique_ptr<Variant>> CallMethod(RawDispatch dispatch,
                                                            std::string_view name,
                                                            const Arguments& args = {}) = 0;
  // Creates an object by ProgID (or class id text); the Unknown owns one reference.
  virtual base::Result<std::unique_ptr<Unknown>> CreateObject(std::string_view prog_id) = 0;
};

}  // namespace olewrapper
