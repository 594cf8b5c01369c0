#pragma once
// One argument of an automation call. Only the kinds the plugin passes exist:
// text (VT_BSTR), 32-bit integer (VT_I4), 64-bit integer (VT_I8), flag
// (VT_BOOL) and a raw IDispatch reference (VT_DISPATCH, not owned).

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/microsoft/olewrapper/raw_handles.h"

namespace olewrapper {

class Argument {
 public:
  using Storage = std::variant<std::string, int32_t, int64_t, bool, RawDispatch>;

  Argument(const char* text) : value_(std::string(text)) {}
  Argument(std::string_view text) : value_(std::string(text)) {}
  Argument(std::string text) : value_(std::move(text)) {}
  Argument(bool flag) : value_(flag) {}
  Argument(RawDispatch dispatch) : value_(dispatch) {}
  // Integers of up to 32 bits become VT_I4, wider ones VT_I8, so that
  // `0` and `int64_t{n}` pick the kinds a caller means.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Argument(T number) {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      value_ = static_cast<int32_t>(number);
    } else {
      value_ = static_cast<int64_t>(number);
    }
  }

  const Storage& value() const { return value_; }
  // "text", "int32", "int64", "bool" or "dispatch" with the value, for logs and tests.
  std::string Describe() const;

 private:
  Storage value_;
};

using Arguments = std::vector<Argument>;

}  // namespace olewrapper
