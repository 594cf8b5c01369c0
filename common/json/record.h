#pragma once
// The binding table of a JSON record: one list of fields per C++ record type,
// used in both directions, so a key is named once for reading and writing.
//
// Decoding (`json::Decode` in reader.h) matches the text's keys against the
// fields; see reader.h for its rules. Encoding (`json::Append`, `json::Encode`
// below) writes one compact object with every field's key, in table order,
// escaped as the agent expects (writer.h). Fields made with `Written`,
// `List` and `Texts` are written only: decoding skips their keys like unknown ones. An
// `Any` field is read only and is written as null.
//
// Example:
//   struct Paths { std::string assessment; };
//   struct Config { Paths plugin_path; int max_size = 0; };
//
//   const json::Record<Paths>& PathsRecord() {
//     static const json::Record<Paths>& r = *new json::Record<Paths>("config.PluginPath",
//         {json::Field<Paths>("assessment", &Paths::assessment)});
//     return r;
//   }
//   const json::Record<Config>& ConfigRecord() {
//     static const json::Record<Config>& r = *new json::Record<Config>("config.OsPatchingPluginConfig", {
//         json::Field<Config>("pluginPath", &Config::plugin_path, PathsRecord()),
//         json::Field<Config>::GoInt("maxLogFileSizeInMB", &Config::max_size),
//     });
//     return r;
//   }
//   json::Encode(ConfigRecord(), config);  // {"pluginPath":{"assessment":""},"maxLogFileSizeInMB":0}

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "common/json/writer.h"

namespace json {

using Value = nlohmann::ordered_json;

namespace internal {

// What a field accepts from the text; the decoder checks the JSON kind and
// the range and hands the setter an already converted value. `kWritten`
// fields are not read.
enum class FieldKind { kString, kBool, kInt, kUint, kText, kRecord, kAny, kWritten };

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
  // Appends the member's value; unset for `kAny`.
  std::function<void(const void* record, std::string& out)> append;
  // What precedes the value in the encoded object: '{' or ',', the quoted
  // key and ':'. Filled in by the record.
  std::string prefix;
};

struct RecordDesc {
  std::string go_type;  // "patching.OSPatchingMailboxMetadata"
  std::string name;     // "OSPatchingMailboxMetadata"
  std::vector<FieldDesc> fields;
};

void AppendRecord(std::string& out, const RecordDesc& desc, const void* record);
inline void AppendBool(std::string& out, bool v) { out += v ? "true" : "false"; }

// null for no list, else [a,b,...] with `append` per element.
template <class U, class F>
void AppendArray(std::string& out, const std::vector<U>* items, F append) {
  if (items == nullptr) {
    out += "null";
    return;
  }
  out += '[';
  for (size_t i = 0; i < items->size(); ++i) {
    if (i != 0) out += ',';
    append(out, (*items)[i]);
  }
  out += ']';
}

}  // namespace internal

template <class T>
class Record;

// One entry of a binding table: a JSON key and the member it reads and writes.
template <class T>
class Field {
 public:
  Field(std::string_view key, std::string T::*m) : Field(key, "string", internal::FieldKind::kString) {
    d_.set_string = [m](void* r, std::string&& v) { static_cast<T*>(r)->*m = std::move(v); };
    d_.append = [m](const void* r, std::string& out) { AppendString(out, static_cast<const T*>(r)->*m); };
  }
  Field(std::string_view key, bool T::*m) : Field(key, "bool", internal::FieldKind::kBool) {
    d_.set_bool = [m](void* r, bool v) { static_cast<T*>(r)->*m = v; };
    d_.append = [m](const void* r, std::string& out) { internal::AppendBool(out, static_cast<const T*>(r)->*m); };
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
    AppendAsInt(m);
  }
  // A value read from a JSON string by `parse` (a UUID, for example) and
  // written by `append` (quotes included); a parse failure is the decoding's
  // error. `go_type` names it in type errors.
  template <class U>
  Field(std::string_view key, U T::*m, std::string_view go_type,
        base::Result<U> (*parse)(std::string_view), void (*append)(std::string&, const U&))
      : Field(key, go_type, internal::FieldKind::kText) {
    d_.set_text = [m, parse](void* r, std::string&& v) {
      base::Result<U> res = parse(v);
      if (res.error()) return res.error();
      static_cast<T*>(r)->*m = std::move(res.value());
      return base::Error();
    };
    SetAppend(m, append);
  }
  // A nested record, decoded in place (members not in the text keep theirs).
  template <class U>
  Field(std::string_view key, U T::*m, const Record<U>& nested)
      : Field(key, nested.desc().go_type, internal::FieldKind::kRecord) {
    const internal::RecordDesc* desc = &nested.desc();
    d_.nested = desc;
    d_.member = [m](void* r) -> void* { return &(static_cast<T*>(r)->*m); };
    d_.append = [m, desc](const void* r, std::string& out) {
      internal::AppendRecord(out, *desc, &(static_cast<const T*>(r)->*m));
    };
  }

  // A 32-bit integer reported as the agent's machine integer ("int") in
  // type errors; the program is 32-bit, so the range is that of int32.
  static Field GoInt(std::string_view key, int32_t T::*m) {
    Field f(key, m);
    f.d_.go_type = "int";
    return f;
  }
  // Any JSON value, null included, handed to `set` as a parsed tree; an error
  // from `set` stops the decoding and is returned as it is. Written as null.
  static Field Any(std::string_view key, std::function<base::Error(T&, const Value&)> set) {
    Field f(key, "", internal::FieldKind::kAny);
    f.d_.set_any = [set = std::move(set)](void* r, const Value& v) {
      return set(*static_cast<T*>(r), v);
    };
    return f;
  }
  // A member that is only written, by `append` (a time, an optional list).
  template <class U>
  static Field Written(std::string_view key, U T::*m, void (*append)(std::string&, const U&)) {
    Field f(key, "", internal::FieldKind::kWritten);
    f.SetAppend(m, append);
    return f;
  }
  // A list of records that is only written: null when absent, else [...].
  template <class U>
  static Field List(std::string_view key, std::optional<std::vector<U>> T::*m,
                    const Record<U>& element) {
    Field f(key, "", internal::FieldKind::kWritten);
    const internal::RecordDesc* desc = &element.desc();
    f.d_.append = [m, desc](const void* r, std::string& out) {
      const auto& list = static_cast<const T*>(r)->*m;
      internal::AppendArray(out, list ? &*list : nullptr, [desc](std::string& o, const U& item) {
        internal::AppendRecord(o, *desc, &item);
      });
    };
    return f;
  }
  // A list of texts that is only written: null when absent, else [...].
  static Field Texts(std::string_view key, std::optional<std::vector<std::string>> T::*m) {
    Field f(key, "", internal::FieldKind::kWritten);
    f.d_.append = [m](const void* r, std::string& out) {
      const auto& list = static_cast<const T*>(r)->*m;
      internal::AppendArray(out, list ? &*list : nullptr,
                            [](std::string& o, const std::string& s) { AppendString(o, s); });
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
    AppendAsInt(m);
  }
  template <class I>
  void AppendAsInt(I T::*m) {
    d_.append = [m](const void* r, std::string& out) { AppendInt(out, static_cast<const T*>(r)->*m); };
  }
  template <class U>
  void SetAppend(U T::*m, void (*append)(std::string&, const U&)) {
    d_.append = [m, append](const void* r, std::string& out) { append(out, static_cast<const T*>(r)->*m); };
  }

  internal::FieldDesc d_;
};

// The binding table of record type T. `go_type` is the package-qualified name
// that type errors print ("patching.OSPatchingMailboxMetadata"); the part
// after the last '.' is the record's name in field paths. Tables are never
// destroyed, and the deleted destructor makes that the only way to have one:
// `static const Record<T>& r = *new Record<T>(...)`. A handler's work may
// still be encoding on its own thread when the time limit has answered and the
// process exits; a table destroyed by the exit would be used after it was freed.
template <class T>
class Record {
 public:
  Record(std::string_view go_type, std::initializer_list<Field<T>> fields) {
    d_.go_type = std::string(go_type);
    const size_t dot = d_.go_type.rfind('.');
    d_.name = dot == std::string::npos ? d_.go_type : d_.go_type.substr(dot + 1);
    for (const Field<T>& f : fields) {
      d_.fields.push_back(f.desc());
      internal::FieldDesc& added = d_.fields.back();
      added.prefix = d_.fields.size() == 1 ? "{" : ",";
      AppendString(added.prefix, added.key);
      added.prefix += ':';
    }
  }
  ~Record() = delete;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const internal::RecordDesc& desc() const { return d_; }

 private:
  internal::RecordDesc d_;
};

// Appends `value` as one JSON object of the record's fields.
template <class T>
void Append(std::string& out, const Record<T>& record, const T& value) {
  internal::AppendRecord(out, record.desc(), &value);
}

template <class T>
std::string Encode(const Record<T>& record, const T& value) {
  std::string out;
  Append(out, record, value);
  return out;
}

}  // namespace json
