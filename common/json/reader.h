#pragma once
// Reading JSON the way the agent's own decoder does, so that every accepted
// text, every decoded value and every error message match it.
//
// Two layers:
//
// 1. `Parse`: text to an `nlohmann::ordered_json` tree (keys in document
//    order; a repeated key keeps its first place and its last value). The
//    tree is built here, not by nlohmann's parser, which rejects lone
//    surrogates and invalid UTF-8 that the agent's reader accepts. Freeing a
//    tree is iterative, but nlohmann copies, compares and dumps trees
//    recursively: do not copy or dump untrusted trees near the depth limit.
//
// 2. `Decode`: text straight into a C++ record through a binding table
//    declared once per record type (`Record<T>` of `Field<T>`s).
//
// Both first check the text with an iterative scanner: hostile input (deep
// nesting, truncation, stray bytes) yields an error value, never a crash or
// deep recursion. Nesting deeper than 10000 fails with "exceeded max depth".
// Syntax errors read like "invalid character 'x' looking for beginning of
// value", "unexpected end of JSON input" (kWholeText) or "unexpected EOF" /
// "EOF" (kFirstValue). The end of the text reads as one space, so a text cut
// inside a literal names that space ("invalid character ' ' in literal true
// (expecting 'e')"). Syntax errors take precedence over binding errors: a
// text that is not JSON never reaches the record.
//
// Strings decode leniently: a lone surrogate escape (\ud800) becomes U+FFFD,
// and each byte of invalid UTF-8 becomes U+FFFD.
//
// Binding rules (`Decode`):
// - members are visited in document order; a key matches a field by its exact
//   name, else ignoring letter case (including the few non-ASCII letters whose
//   case folds onto an ASCII one, such as U+212A KELVIN SIGN for "k"); keys
//   that match nothing are skipped; a repeated key decodes again (last wins);
// - null leaves a field untouched (except `Field::Any`, which sees it);
// - a value of the wrong JSON kind, or an integer out of the field's range, is
//   skipped; decoding goes on and the first such error is returned at the end:
//     json: cannot unmarshal number 256 into Go struct field
//     OSPatchingMailboxMetadata.mailbox_metadata_type of type uint8
//   (the innermost record's name, then the dotted path of declared keys from
//   the outermost record; a wrong kind for the whole text reads
//   "... into Go value of type patching.OSPatchingMailboxMetadata");
// - a text field whose parser fails (a UUID) and an `Any` callback that fails
//   stop decoding at once and return that error unchanged.
//
// Example:
//   struct Paths { std::string assessment; };
//   struct Config { Paths plugin_path; int max_size = 0; };
//
//   const json::Record<Paths>& PathsRecord() {
//     static const json::Record<Paths> r("config.PluginPath",
//         {json::Field<Paths>("assessment", &Paths::assessment)});
//     return r;
//   }
//   const json::Record<Config>& ConfigRecord() {
//     static const json::Record<Config> r("config.OsPatchingPluginConfig", {
//         json::Field<Config>("pluginPath", &Config::plugin_path, PathsRecord()),
//         json::Field<Config>::GoInt("maxLogFileSizeInMB", &Config::max_size),
//     });
//     return r;
//   }
//   Config c;
//   base::Error err = json::Decode(text, json::ParseMode::kFirstValue, ConfigRecord(), &c);

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"

namespace json {

using Value = nlohmann::ordered_json;

enum class ParseMode {
  // Exactly one value; only white space may follow it.
  kWholeText,
  // The first value; whatever follows it is not read.
  kFirstValue,
};

// Integers become int64 (or uint64 above its range), other numbers double;
// a number beyond double's range fails.
base::Result<Value> Parse(std::string_view text, ParseMode mode);

// Checks the syntax only; on success returns the length of the first value
// (leading white space included).
base::Result<size_t> Validate(std::string_view text, ParseMode mode);

// Decodes the contents of one JSON string literal, quotes included, of text
// that `Validate` accepted.
std::string UnquoteString(std::string_view literal);

namespace internal {

// What a field accepts from the text; the decoder checks the JSON kind and
// the range and hands the setter an already converted value.
enum class FieldKind { kString, kBool, kInt, kUint, kText, kRecord, kAny };

struct RecordDesc;

struct FieldDesc {
  std::string key;
  std::string go_type;  // as named in type errors: "string", "uint8", ...
  FieldKind kind;
  int64_t min = 0;  // kInt range
  int64_t max = 0;
  uint64_t umax = 0;  // kUint range
  const RecordDesc* nested = nullptr;  // kRecord
  // `record` points at the owning record. Only the setter of `kind` is set.
  std::function<void(void* record, std::string&& v)> set_string;
  std::function<void(void* record, bool v)> set_bool;
  std::function<void(void* record, int64_t v)> set_int;
  std::function<void(void* record, uint64_t v)> set_uint;
  std::function<base::Error(void* record, std::string&& v)> set_text;
  std::function<void*(void* record)> member;  // kRecord: the nested record
  std::function<base::Error(void* record, const Value& v)> set_any;
};

struct RecordDesc {
  std::string go_type;  // "patching.OSPatchingMailboxMetadata"
  std::string name;     // "OSPatchingMailboxMetadata"
  std::vector<FieldDesc> fields;
};

base::Error DecodeInto(std::string_view text, ParseMode mode, const RecordDesc& desc,
                       void* record);

}  // namespace internal

template <class T>
class Record;

// One entry of a binding table: a JSON key and where its value goes.
template <class T>
class Field {
 public:
  Field(std::string_view key, std::string T::*m) : Field(key, "string", internal::FieldKind::kString) {
    d_.set_string = [m](void* r, std::string&& v) { static_cast<T*>(r)->*m = std::move(v); };
  }
  Field(std::string_view key, bool T::*m) : Field(key, "bool", internal::FieldKind::kBool) {
    d_.set_bool = [m](void* r, bool v) { static_cast<T*>(r)->*m = v; };
  }
  Field(std::string_view key, int32_t T::*m) : Field(key, "int32", internal::FieldKind::kInt) {
    SetInt(m);
  }
  Field(std::string_view key, int64_t T::*m) : Field(key, "int64", internal::FieldKind::kInt) {
    SetInt(m);
  }
  Field(std::string_view key, uint8_t T::*m) : Field(key, "uint8", internal::FieldKind::kUint) {
    d_.umax = 255;
    d_.set_uint = [m](void* r, uint64_t v) { static_cast<T*>(r)->*m = static_cast<uint8_t>(v); };
  }
  // A value read from a JSON string by `parse` (a UUID, for example); a parse
  // failure is the decoding's error. `go_type` names it in type errors.
  template <class U>
  Field(std::string_view key, U T::*m, std::string_view go_type,
        base::Result<U> (*parse)(std::string_view))
      : Field(key, go_type, internal::FieldKind::kText) {
    d_.set_text = [m, parse](void* r, std::string&& v) {
      base::Result<U> res = parse(v);
      if (res.error) return res.error;
      static_cast<T*>(r)->*m = std::move(res.value);
      return base::Error();
    };
  }
  // A nested record, decoded in place (members not in the text keep theirs).
  template <class U>
  Field(std::string_view key, U T::*m, const Record<U>& nested)
      : Field(key, nested.desc().go_type, internal::FieldKind::kRecord) {
    d_.nested = &nested.desc();
    d_.member = [m](void* r) -> void* { return &(static_cast<T*>(r)->*m); };
  }

  // A 32-bit integer reported as the agent's machine integer ("int") in
  // type errors; the program is 32-bit, so the range is that of int32.
  static Field GoInt(std::string_view key, int32_t T::*m) {
    Field f(key, m);
    f.d_.go_type = "int";
    return f;
  }
  // Any JSON value, null included, handed to `set` as a parsed tree; an error
  // from `set` stops the decoding and is returned as it is.
  static Field Any(std::string_view key, std::function<base::Error(T&, const Value&)> set) {
    Field f(key, "", internal::FieldKind::kAny);
    f.d_.set_any = [set = std::move(set)](void* r, const Value& v) {
      return set(*static_cast<T*>(r), v);
    };
    return f;
  }

  const internal::FieldDesc& desc() const { return d_; }

 private:
  Field(std::string_view key, std::string_view go_type, internal::FieldKind kind) {
    d_.key = std::string(key);
    d_.go_type = std::string(go_type);
    d_.kind = kind;
  }
  template <class I>
  void SetInt(I T::*m) {
    d_.min = std::numeric_limits<I>::min();
    d_.max = std::numeric_limits<I>::max();
    d_.set_int = [m](void* r, int64_t v) { static_cast<T*>(r)->*m = static_cast<I>(v); };
  }

  internal::FieldDesc d_;
};

// The binding table of record type T. `go_type` is the package-qualified name
// that type errors print ("patching.OSPatchingMailboxMetadata"); the part
// after the last '.' is the record's name in field paths. Keep instances alive
// as long as records that nest them (a function-local static does).
template <class T>
class Record {
 public:
  Record(std::string_view go_type, std::initializer_list<Field<T>> fields) {
    d_.go_type = std::string(go_type);
    const size_t dot = d_.go_type.rfind('.');
    d_.name = dot == std::string::npos ? d_.go_type : d_.go_type.substr(dot + 1);
    for (const Field<T>& f : fields) d_.fields.push_back(f.desc());
  }
  const internal::RecordDesc& desc() const { return d_; }

 private:
  internal::RecordDesc d_;
};

// Decodes `text` into `*out` (fields absent from the text keep their values).
template <class T>
base::Error Decode(std::string_view text, ParseMode mode, const Record<T>& record, T* out) {
  return internal::DecodeInto(text, mode, record.desc(), out);
}

}  // namespace json
