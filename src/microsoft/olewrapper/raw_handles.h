#pragma once
// Opaque handles for the raw COM values that cross the wrapper's interfaces.
// They keep the interfaces free of Windows headers; the Windows code casts
// them back to IUnknown*, IDispatch* and VARIANT*. A handle never owns what it
// points at.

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

// Points at the VARIANT owned by a Variant; valid while that Variant lives.
struct RawVariant {
  const void* ptr = nullptr;
  explicit operator bool() const { return ptr != nullptr; }
};

}  // namespace olewrapper
