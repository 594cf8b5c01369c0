#pragma once
// printf-style formatting with the verbs the plugin's messages use:
// %s %d %v %+v %q %t %x %X %c %f %g %w and %%, with width, precision and the
// flags "-", "+", "#", " " and "0". Mismatches print the way the messages'
// readers expect: "%!d(string=abc)", "%!s(MISSING)", "%!(EXTRA int=1)".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/base/error.h"

namespace base {

// A value that prints itself: its default form (%v) and its form with field
// names (%+v), with a type name for mismatch texts.
struct FmtValue {
  std::string type;
  std::string plain;
  std::string with_fields;
};

// One formatting argument, captured by value.
class FmtArg {
 public:
  enum class Kind { kString, kInt, kUint, kBool, kFloat, kError, kValue };

  FmtArg(std::string_view s) : kind_(Kind::kString), text_(s) {}
  FmtArg(const std::string& s) : kind_(Kind::kString), text_(s) {}
  FmtArg(const char* s) : kind_(Kind::kString), text_(s ? s : "") {}
  FmtArg(bool b) : kind_(Kind::kBool), uint_(b ? 1 : 0) {}
  FmtArg(double d) : kind_(Kind::kFloat), float_(d) {}
  FmtArg(float d) : kind_(Kind::kFloat), float_(d) {}
  FmtArg(const Error& e) : kind_(Kind::kError), error_(e) {}
  FmtArg(const FmtValue& v) : kind_(Kind::kValue), text_(v.plain), extra_(v.with_fields), type_(v.type) {}

  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  FmtArg(T v) : type_(IntTypeName<T>()) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kInt;
      int_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::kUint;
      uint_ = static_cast<uint64_t>(v);
    }
  }
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FmtArg(T v) : FmtArg(static_cast<std::underlying_type_t<T>>(v)) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const std::string& fields_text() const { return extra_; }
  int64_t int_value() const { return int_; }
  uint64_t uint_value() const { return uint_; }
  double float_value() const { return float_; }
  const Error& error() const { return error_; }
  // The type name used in mismatch texts ("string", "int", "bool", ...).
  std::string TypeName() const;

 private:
  template <class T>
  static const char* IntTypeName() {
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) == 1) return "int8";
      else if constexpr (sizeof(T) == 2) return "int16";
      else if constexpr (std::is_same_v<T, int>) return "int";
      else if constexpr (sizeof(T) == 4) return "int32";
      else return "int64";
    } else {
      if constexpr (sizeof(T) == 1) return "uint8";
      else if constexpr (sizeof(T) == 2) return "uint16";
      else if constexpr (sizeof(T) == 4) return "uint32";
      else return "uint64";
    }
  }

  Kind kind_ = Kind::kString;
  std::string text_;
  std::string extra_;
  std::string type_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  Error error_;
};

// Formats into `out` (appending). Causes named by %w are appended to `wrapped`
// when it is given. With `escape_controls`, control characters that the
// arguments bring are written as escapes (EscapeControls), so that a value
// can never start a line of its own; the format's own text stays as it is.
void AppendFormat(std::string& out, std::string_view format, std::span<const FmtArg> args,
                  std::vector<Error>* wrapped = nullptr, bool escape_controls = false);

// `text` with its control characters written as "\n", "\r", "\t" and
// "\xNN"; everything else, UTF-8 included, as it is.
std::string EscapeControls(std::string_view text);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  std::string out;
  AppendFormat(out, format, list);
  return out;
}

// An error whose text is the formatted message; every %w argument becomes a cause.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  std::string out;
  std::vector<Error> causes;
  AppendFormat(out, format, list, &causes);
  return WrapError(std::move(out), std::move(causes));
}

// A double-quoted text with the escapes of a quoted string literal
// (\n, \t, \", \\, \xNN for invalid UTF-8, \uNNNN for unprintable runes).
std::string Quote(std::string_view text);

}  // namespace base
