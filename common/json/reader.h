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
// 2. `Decode`: text straight into a C++ record through its binding table
//    (record.h).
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
// The binding tables (`Record<T>` of `Field<T>`s) are declared in record.h;
// the same tables encode the records.
//   Config c;
//   base::Error err = json::Decode(text, json::ParseMode::kFirstValue, ConfigRecord(), &c);

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "common/json/record.h"

namespace json {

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

base::Error DecodeInto(std::string_view text, ParseMode mode, const RecordDesc& desc,
                       void* record);

}  // namespace internal

// Decodes `text` into `*out` (fields absent from the text keep their values).
template <class T>
base::Error Decode(std::string_view text, ParseMode mode, const Record<T>& record, T* out) {
  return internal::DecodeInto(text, mode, record.desc(), out);
}

}  // namespace json
