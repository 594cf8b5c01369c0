#pragma once
// A COM interface or class id, laid out like the Windows GUID.

#include <cstdint>
#include <string>

namespace olewrapper {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  bool operator==(const Guid&) const = default;
  // "{00020400-0000-0000-C000-000000000046}", as StringFromGUID2 writes it.
  std::string ToString() const;
};

// IID_IDispatch.
inline constexpr Guid kIidIDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// IID_IUnknown.
inline constexpr Guid kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace olewrapper
