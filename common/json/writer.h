#pragma once
// A compact JSON writer that appends to one buffer. Strings are escaped the
// way the agent's reader expects: "<", ">" and "&" as \u003c, \u003e, \u0026,
// U+2028 and U+2029 as \u2028 and \u2029, every invalid UTF-8 byte as \ufffd.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Appends `text` as a quoted, escaped JSON string.
void AppendString(std::string& out, std::string_view text);
// Appends `value` as a JSON integer.
void AppendInt(std::string& out, int64_t value);

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  // The key of the next member of the current object.
  Writer& Key(std::string_view key);
  Writer& String(std::string_view value);
  Writer& Int(int64_t value);
  Writer& Uint(uint64_t value);
  Writer& Bool(bool value);
  Writer& Null();
  // An already encoded JSON value.
  Writer& Raw(std::string_view json);

 private:
  void BeforeValue();

  std::string& out_;
  // One entry per open container: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

}  // namespace json
