/*
 * Writes JSON text by hand. AppendInt and AppendString format scalars, and Writer builds nested
 * output through Begin and End calls that keep a stack of per-container flags. AppendString copies
 * runs of plain ASCII in bulk and escapes the rest, including '<', '>' and '&', invalid UTF-8
 * bytes, and the two line separators. Writer relies on Key before each object value and on matched
 * Begin/End pairs, and checks neither.
 */
#include "common/json/writer.h"

#include <array>
#include <charconv>

#include "common/base/utf8.h"

namespace json {

namespace {

// Bytes copied as they are: printable ASCII other than '"', '\\', '<', '>', '&'.
constexpr std::array<bool, 256> MakePlainTable() {
  // Bytes from 0x80 up stay false, so the scan stops on them and the UTF-8 check below handles
  // them.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = false;
  return t;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

}  // namespace

void AppendInt(std::string& out, int64_t value) {
  char buf[24];
  // 24 bytes hold the longest int64, 20 characters with the sign, and to_chars returns the end of
  // what it wrote.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* const data = s.data();
  const size_t size = s.size();
  size_t start = 0;
  size_t i = 0;
  while (true) {
    while (i < size && kPlain[static_cast<unsigned char>(data[i])]) ++i;
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      // Flush the pending plain run before the escape, then restart the run after this byte.
      out.append(data + start, i - start);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      start = ++i;
      continue;
    }
    uint32_t rune;
    const size_t n = base::Utf8Decode(s.substr(i), &rune);
    if (rune == base::kRuneError && n == 1) {
      out.append(data + start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 are valid inside JSON strings but are still escaped.
    if (rune == 0x2028 || rune == 0x2029) {
      out.append(data + start, i - start);
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += n;
      start = i;
      continue;
    }
    // A valid sequence stays in the pending run and is copied later with it.
    i += n;
  }
  out.append(data + start, size - start);
  out += '"';
}

// After Key, the value follows the colon directly with no comma. Inside a container, every value
// after the first gets one. At top level the stack is empty and nothing is added.
void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
  }
}

// Pushing false marks the new container as having no members yet. End does not call BeforeValue,
// so no comma precedes the closing bracket.
Writer& Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  has_member_.push_back(false);
  return *this;
}

Writer& Writer::EndObject() {
  out_ += '}';
  has_member_.pop_back();
  return *this;
}

Writer& Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  has_member_.push_back(false);
  return *this;
}

Writer& Writer::EndArray() {
  out_ += ']';
  has_member_.pop_back();
  return *this;
}

Writer& Writer::Key(std::string_view key) {
  BeforeValue();
  AppendString(out_, key);
  out_ += ':';
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view value) {
  BeforeValue();
  AppendString(out_, value);
  return *this;
}

Writer& Writer::Int(int64_t value) {
  BeforeValue();
  AppendInt(out_, value);
  return *this;
}

Writer& Writer::Uint(uint64_t value) {
  BeforeValue();
  // 24 bytes hold the 20 digits of the largest uint64.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
  return *this;
}

Writer& Writer::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

// Appends the text unchecked as one value, so it must already be valid JSON.
Writer& Writer::Raw(std::string_view json) {
  BeforeValue();
  out_.append(json);
  return *this;
}

}  // namespace json
