/*
 * Reads the VARIANT type tag from a wrapped variant, giving kVtEmpty when the wrapper holds none.
 */
#include <windows.h>

#include <oaidl.h>

#include "src/capture/observed_value.h"

namespace capture {

uint16_t VariantType(const olewrapper::Variant& variant) {
  const auto* raw = static_cast<const VARIANT*>(variant.GetVariant().ptr);
  return raw != nullptr ? static_cast<uint16_t>(raw->vt) : uint16_t{kVtEmpty};
}

}  // namespace capture
