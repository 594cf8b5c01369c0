#pragma once
// Opaque handles for the raw COM references that cross the wrapper's
// interfaces. They keep the interfaces free of Windows headers; the Windows
// code casts them back to IUnknown* and IDispatch*. A handle never owns what
// it points at.

namespace olewrapper {

struct RawUnknown {
  void* ptr = nullptr;
  explicit operator bool() const { return ptr != nullptr; }
  bool operator==(const RawUnknown&) const = default;
};

struct RawDispatch {
  void* ptr = nullptr;
  explicit operator bool() const { return ptr != nullptr; }
  bool operator==(const RawDispatch&) const = default;
};

}  // namespace olewrapper
