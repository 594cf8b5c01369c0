/*
 * Checks JSON text byte by byte with a state machine whose nesting lives in a heap vector, then
 * either builds a value tree from the checked prefix or binds its members straight into a record
 * through the record's field table. Validate picks the whole-text or first-value check and returns
 * the length to keep. Parse and DecodeInto cut the text to that length before a Cursor walks it,
 * so Cursor, Build and Binder assume well-formed input and do no checks of their own. Build keeps
 * a vector of open containers instead of recursing. Binder recurses once per nested record and
 * keeps only the first type mismatch, returning it after the walk.
 */
#include "common/json/reader.h"

#include <charconv>
#include <cmath>

#include "common/base/format.h"
#include "common/base/status_macros.h"
#include "common/base/utf8.h"

namespace json {
namespace {

// Push checks this limit, so the 10001st open bracket fails with "exceeded max depth".
constexpr size_t kMaxDepth = 10000;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The byte as the error texts show it: the byte read as a code point, in a
// quoted rune literal ('x', '\n', '"', '\x01', 'ÿ').
std::string QuoteByte(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  // For other bytes, the byte is encoded as a code point (0xFF becomes 'ÿ') and quoted, and the
  // first and last characters of the quoted text are replaced by single quotes.
  const std::string q = base::Quote(base::Utf8Encode(c));
  std::string out = "'";
  out.append(q, 1, q.size() - 2);
  out += '\'';
  return out;
}

// A byte-at-a-time state machine that accepts exactly the JSON texts of the
// agent's reader and fails with the same words. It keeps its nesting on the
// heap, so depth costs no stack.
class Scanner {
 public:
  // kBeginLiteral marks the first byte of a scalar, kEndObject and kEndArray a closing bracket,
  // kEnd a byte read after the top-level value ended, and kError a failure whose text is in
  // error().
  enum Op { kContinue, kBeginLiteral, kSkipSpace, kEndObject, kEndArray, kEnd, kError };

  // Each call consumes one byte and dispatches on the current state. Once the state is kError,
  // every later byte returns kError.
  Op Step(unsigned char c) {
    switch (state_) {
      // This is the state right after '['. White space is skipped and ']' closes an empty array;
      // anything else must start a value.
      case State::kBeginValueOrEmpty:
        if (IsSpace(c)) return kSkipSpace;
        if (c == ']') return EndValue(c);
        return BeginValue(c);
      case State::kBeginValue: return BeginValue(c);
      case State::kBeginStringOrEmpty:
        if (IsSpace(c)) return kSkipSpace;
        // In an empty object, the top entry is retagged as kObjectValue so that EndValue accepts
        // the '}' as a legal close.
        if (c == '}') {
          stack_.back() = kObjectValue;
          return EndValue(c);
        }
        return BeginString(c);
      case State::kBeginString: return BeginString(c);
      case State::kEndValue: return EndValue(c);
      case State::kEndTop: return EndTop(c);
      case State::kInString:
        if (c == '"') return Go(State::kEndValue);
        if (c == '\\') return Go(State::kInStringEsc);
        // Raw control bytes below 0x20 are rejected. Bytes at or above 0x80 pass unchecked, so
        // invalid UTF-8 is left for UnquoteString to replace.
        if (c < 0x20) return Fail(c, "in string literal");
        return kContinue;
      case State::kInStringEsc:
        switch (c) {
          case 'b': case 'f': case 'n': case 'r': case 't': case '\\': case '/': case '"':
            return Go(State::kInString);
          case 'u': hex_left_ = 4; return Go(State::kInStringEscU);
        }
        return Fail(c, "in string escape code");
      case State::kInStringEscU:
        if (!IsHex(c)) return Fail(c, "in \\u hexadecimal character escape");
        return Go(--hex_left_ == 0 ? State::kInString : State::kInStringEscU);
      // After '-', a digit must follow, so '-' alone or '-x' fails.
      case State::kNeg:
        if (c == '0') return Go(State::k0);
        if (c >= '1' && c <= '9') return Go(State::k1);
        return Fail(c, "in numeric literal");
      // k1 is the integer part after a nonzero first digit, and k0 the state after a lone 0, which
      // may be followed only by a fraction, an exponent or the end. In '[01]' the '1' therefore
      // fails "after array element".
      case State::k1:
        if (IsDigit(c)) return kContinue;
        return Zero(c);
      case State::k0: return Zero(c);
      case State::kDot:
        if (IsDigit(c)) return Go(State::kDot0);
        return Fail(c, "after decimal point in numeric literal");
      case State::kDot0:
        if (IsDigit(c)) return kContinue;
        if (c == 'e' || c == 'E') return Go(State::kE);
        // A byte that is neither a digit nor an exponent marker ends the number and is handed to
        // EndValue, in the same call, as the byte that follows the value.
        return EndValue(c);
      case State::kE:
        // The exponent sign is optional; without it, this byte must already be an exponent digit.
        if (c == '+' || c == '-') return Go(State::kESign);
        return ESign(c);
      case State::kESign: return ESign(c);
      case State::kE0:
        if (IsDigit(c)) return kContinue;
        return EndValue(c);
      case State::kLiteral: return Literal(c);
      case State::kError: return kError;
    }
    return kError;
  }

  // The end of the input, as one more space; true when a value was complete.
  bool AtEof() {
    if (!error_.empty()) return false;
    if (end_top_) return true;
    Step(' ');
    return end_top_;
  }

  // ValidateFirst uses this to ask, right after a closing bracket, whether the value just closed
  // was the top-level one.
  Op EndValueWithSpace() { return EndValue(' '); }
  const std::string& error() const { return error_; }

 private:
  enum class State {
    kBeginValueOrEmpty, kBeginValue, kBeginStringOrEmpty, kBeginString, kEndValue, kEndTop,
    kInString, kInStringEsc, kInStringEscU, kNeg, k1, k0, kDot, kDot0, kE, kESign, kE0,
    kLiteral, kError,
  };
  // Each stack entry says what the enclosing container expects next. kObjectKey means a key or its
  // ':', kObjectValue a value or the ',' or '}' after it, and kArrayValue an element or the ',' or
  // ']' after it.
  enum Parse : uint8_t { kObjectKey, kObjectValue, kArrayValue };

  Op Go(State s) {
    state_ = s;
    return kContinue;
  }

  Op Fail(unsigned char c, std::string_view context) {
    state_ = State::kError;
    error_ = "invalid character " + QuoteByte(c) + " " + std::string(context);
    return kError;
  }

  // The entry is pushed before the depth check, so exactly kMaxDepth open containers are allowed.
  Op Push(Parse p, State next) {
    stack_.push_back(p);
    if (stack_.size() > kMaxDepth) {
      state_ = State::kError;
      error_ = "exceeded max depth";
      return kError;
    }
    state_ = next;
    return kContinue;
  }

  // Closing the outermost container completes the top-level value; inside a container, the next
  // byte must be a separator or a close.
  void Pop() {
    stack_.pop_back();
    if (stack_.empty()) {
      state_ = State::kEndTop;
      end_top_ = true;
    } else {
      state_ = State::kEndValue;
    }
  }

  Op BeginValue(unsigned char c) {
    if (IsSpace(c)) return kSkipSpace;
    switch (c) {
      case '{': return Push(kObjectKey, State::kBeginStringOrEmpty);
      case '[': return Push(kArrayValue, State::kBeginValueOrEmpty);
      // Strings and numbers switch state and report kBeginLiteral. For true, false and null, the
      // expected word is stored and matching starts at its second byte, since the first byte was
      // just consumed.
      case '"': state_ = State::kInString; return kBeginLiteral;
      case '-': state_ = State::kNeg; return kBeginLiteral;
      case '0': state_ = State::k0; return kBeginLiteral;
      case 't': literal_ = "true"; break;
      case 'f': literal_ = "false"; break;
      case 'n': literal_ = "null"; break;
      default:
        if (c >= '1' && c <= '9') {
          state_ = State::k1;
          return kBeginLiteral;
        }
        return Fail(c, "looking for beginning of value");
    }
    literal_pos_ = 1;
    state_ = State::kLiteral;
    return kBeginLiteral;
  }

  Op BeginString(unsigned char c) {
    if (IsSpace(c)) return kSkipSpace;
    if (c == '"') return Go(State::kInString);
    return Fail(c, "looking for beginning of object key string");
  }

  Op Literal(unsigned char c) {
    // literal_pos_ indexes the next expected byte. For 'nul' at the end of the text, the appended
    // space fails with "(expecting 'l')".
    const char want = literal_[literal_pos_];
    if (c != static_cast<unsigned char>(want)) {
      return Fail(c, "in literal " + std::string(literal_) + " (expecting '" + want + "')");
    }
    if (++literal_pos_ == literal_.size()) state_ = State::kEndValue;
    return kContinue;
  }

  Op Zero(unsigned char c) {
    if (c == '.') return Go(State::kDot);
    if (c == 'e' || c == 'E') return Go(State::kE);
    return EndValue(c);
  }

  Op ESign(unsigned char c) {
    if (IsDigit(c)) return Go(State::kE0);
    return Fail(c, "in exponent of numeric literal");
  }

  // Takes the byte after a complete value. With no open container, the value was the top-level one
  // and the byte goes to EndTop. White space keeps the state at kEndValue to wait for the
  // separator.
  Op EndValue(unsigned char c) {
    if (stack_.empty()) {
      state_ = State::kEndTop;
      end_top_ = true;
      return EndTop(c);
    }
    if (IsSpace(c)) {
      state_ = State::kEndValue;
      return kSkipSpace;
    }
    switch (stack_.back()) {
      case kObjectKey:
        if (c == ':') {
          // After ':' the entry flips to kObjectValue, and a ',' flips it back to kObjectKey, so
          // the next member must begin with a key string.
          stack_.back() = kObjectValue;
          return Go(State::kBeginValue);
        }
        return Fail(c, "after object key");
      case kObjectValue:
        if (c == ',') {
          stack_.back() = kObjectKey;
          return Go(State::kBeginString);
        }
        if (c == '}') {
          Pop();
          return kEndObject;
        }
        return Fail(c, "after object key:value pair");
      case kArrayValue:
        if (c == ',') return Go(State::kBeginValue);
        if (c == ']') {
          Pop();
          return kEndArray;
        }
        return Fail(c, "after array element");
    }
    return kError;
  }

  // Anything but white space after the value is an error for a whole text;
  // a first-value read stops here regardless.
  Op EndTop(unsigned char c) {
    if (!IsSpace(c) && error_.empty()) {
      state_ = State::kError;
      error_ = "invalid character " + QuoteByte(c) + " after top-level value";
    }
    return kEnd;
  }

  // The scanner starts out expecting a value, skipping leading white space.
  State state_ = State::kBeginValue;
  std::vector<uint8_t> stack_;
  // Set once the top-level value is complete; AtEof relies on it.
  bool end_top_ = false;
  int hex_left_ = 0;
  std::string_view literal_;
  size_t literal_pos_ = 0;
  std::string error_;
};

// Stops at the first kError byte; after the loop, the end of the input must complete the value.
// For '[1', AtEof's space leaves the array open with no error, so the result is "unexpected end of
// JSON input".
base::Result<size_t> ValidateWhole(std::string_view text) {
  Scanner s;
  for (unsigned char c : text) {
    if (s.Step(c) == Scanner::kError) return base::NewError(s.error());
  }
  if (!s.AtEof()) {
    return base::NewError(s.error().empty() ? "unexpected end of JSON input" : s.error());
  }
  // The full length is returned, so Parse builds from the whole text, trailing white space
  // included.
  return text.size();
}

// A scalar ends only when the next byte is read, so kEnd at byte i gives length i: for '12 x', the
// space at index 2 returns 2. A close that empties the stack is probed with a space at once, so
// '{}x' returns 2.
base::Result<size_t> ValidateFirst(std::string_view text) {
  Scanner s;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (s.Step(static_cast<unsigned char>(text[i]))) {
      case Scanner::kEnd:
        return i;
      case Scanner::kEndObject:
      case Scanner::kEndArray:
        if (s.EndValueWithSpace() == Scanner::kEnd) return i + 1;
        break;
      case Scanner::kError:
        return base::NewError(s.error());
      default: break;
    }
  }
  // If the input ended inside or right after a scalar, a space finishes it and the whole text is
  // the value. Otherwise any non-space byte gives "unexpected EOF", and an empty or
  // all-white-space text gives "EOF".
  if (s.Step(' ') == Scanner::kEnd) return text.size();
  for (unsigned char c : text) {
    if (!IsSpace(c)) return base::NewError("unexpected EOF");
  }
  return base::NewError("EOF");
}

int Hex4(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = s[k];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    v = v * 16 + d;
  }
  return v;
}

// Reads the tokens of validated text.
class Cursor {
 public:
  // Holds a view of the text and a position. No method checks the syntax, so the Cursor must get
  // only text that Validate accepted, cut to the returned length.
  explicit Cursor(std::string_view s) : s_(s) {}

  // Skips white space and returns the next byte without consuming it, or '\0' at the end. The Take
  // methods start from the position Peek left.
  char Peek() {
    while (pos_ < s_.size() && IsSpace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  void Take() { ++pos_; }  // one punctuation byte, after Peek

  // A string literal with its quotes, after Peek saw '"'.
  std::string_view TakeStringLiteral() {
    // Steps over two bytes at each backslash, so an escaped quote does not end the literal. The
    // result keeps both quotes.
    const size_t start = pos_++;
    while (s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // A number, true, false or null, after Peek saw its first byte.
  std::string_view TakeScalar() {
    // Stops at white space, a separator or the end of the text; the earlier check guarantees that
    // the bytes read form one scalar.
    const size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (IsSpace(static_cast<unsigned char>(c)) || c == ',' || c == '}' || c == ']' || c == ':') break;
      ++pos_;
    }
    return s_.substr(start, pos_ - start);
  }
  // Any value, after Peek; returns its text.
  std::string_view TakeValue() {
    // Skips a whole value by counting bracket depth, taking strings whole so that brackets inside
    // them are not counted. For '{"a":[1]}' the depth runs 1, 2, 1, 0. A scalar leaves depth at 0
    // after one pass.
    const size_t start = pos_;
    size_t depth = 0;
    do {
      const char c = Peek();
      if (c == '"') {
        TakeStringLiteral();
      } else if (c == '{' || c == '[') {
        ++depth;
        ++pos_;
      } else if (c == '}' || c == ']') {
        --depth;
        ++pos_;
      } else if (c == ',' || c == ':') {
        ++pos_;
      } else {
        TakeScalar();
      }
    } while (depth > 0);
    return s_.substr(start, pos_ - start);
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// Whether a literal is a plain integer: no fraction, no exponent.
bool IsIntegerLiteral(std::string_view lit) {
  // '1.0' and '1e2' are not plain integers and become doubles.
  return lit.find_first_of(".eE") == std::string_view::npos;
}

// Numbers of a tree: int64, else uint64, else double. A number beyond
// double's range fails when `strict`, else reads as infinity.
base::Result<Value> NumberValue(std::string_view lit, bool strict) {
  const char* b = lit.data();
  const char* e = b + lit.size();
  // '-5' becomes int64. '18446744073709551615' overflows int64 and becomes uint64. Fractions,
  // exponents and integers past uint64 fall through to double.
  if (IsIntegerLiteral(lit)) {
    int64_t i;
    if (auto r = std::from_chars(b, e, i); r.ec == std::errc() && r.ptr == e) return Value(i);
    uint64_t u;
    if (auto r = std::from_chars(b, e, u); r.ec == std::errc() && r.ptr == e) return Value(u);
  }
  double d = 0;
  auto r = std::from_chars(b, e, d);
  // from_chars reports out of range for both overflow and underflow, so the magnitude is worked
  // out from the literal's digits to tell the two apart.
  if (r.ec == std::errc::result_out_of_range) {
    // Tiny magnitudes round to zero; large ones overflow.
    const bool neg = lit[0] == '-';
    int64_t exp10 = 0;
    size_t i = neg ? 1 : 0;
    int64_t lead = 0;
    bool nonzero = false;
    int64_t frac_zeros = 0;
    for (; i < lit.size() && IsDigit(lit[i]); ++i) {
      if (lit[i] != '0') nonzero = true;
      if (nonzero) ++lead;
    }
    if (i < lit.size() && lit[i] == '.') {
      for (++i; i < lit.size() && IsDigit(lit[i]); ++i) {
        if (!nonzero && lit[i] == '0') ++frac_zeros;
        else nonzero = true;
      }
    }
    if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
      ++i;
      const bool eneg = lit[i] == '-';
      if (lit[i] == '+' || lit[i] == '-') ++i;
      // The exponent stops taking digits once it reaches 1e9, which keeps it well within int64.
      for (; i < lit.size() && exp10 < 1000000000; ++i) exp10 = exp10 * 10 + (lit[i] - '0');
      if (eneg) exp10 = -exp10;
    }
    // For '1e400', this is lead 1 plus exponent 400, giving 401, an overflow. For '0.0001e-400',
    // it is -3 zeros minus 400, giving -403, so the number becomes a signed zero.
    const int64_t magnitude = (lead > 0 ? lead : -frac_zeros) + exp10;
    if (magnitude <= 0) {
      d = neg ? -0.0 : 0.0;
    } else if (strict) {
      return base::NewError("json: cannot unmarshal number " + std::string(lit) + " into Go value of type float64");
    } else {
      d = neg ? -HUGE_VAL : HUGE_VAL;
    }
  }
  return Value(d);
}

// Builds the tree of validated text without recursion.
base::Result<Value> Build(std::string_view text, bool strict) {
  // Walks the text token by token. open holds pointers to the containers still being filled, and
  // place puts each value at the root, at the end of the innermost array, or under the last key
  // read in the innermost object.
  Cursor c(text);
  Value root;
  std::vector<Value*> open;  // containers being filled
  std::string key;
  // Returns where the value landed so that a new container can be pushed onto open. Only the
  // innermost container is written while it is on top, so the containers holding outer pointers
  // are not changed meanwhile.
  auto place = [&](Value v) -> Value* {
    if (open.empty()) {
      root = std::move(v);
      return &root;
    }
    Value& top = *open.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    // A repeated key reuses its existing slot, so the key keeps its first position and the last
    // value wins.
    Value& slot = top[key];
    slot = std::move(v);
    return &slot;
  };
  do {
    const char ch = c.Peek();
    // Inside an object, a string at this point is a key. It is stored in key and its ':' is
    // consumed before the value is read.
    if (!open.empty() && open.back()->is_object() && ch == '"') {
      key = UnquoteString(c.TakeStringLiteral());
      c.Peek();
      c.Take();  // ':'
    }
    const char v = c.Peek();
    switch (v) {
      // Each container is placed first and its address pushed after, so the values that follow go
      // inside it.
      case '{': c.Take(); open.push_back(place(Value::object())); break;
      case '[': c.Take(); open.push_back(place(Value::array())); break;
      // A close pops one container. The loop ends when the root closes, or after one pass if the
      // root is a scalar.
      case '}': case ']': c.Take(); open.pop_back(); break;
      case ',': c.Take(); break;
      case '"': place(Value(UnquoteString(c.TakeStringLiteral()))); break;
      default: {
        const std::string_view lit = c.TakeScalar();
        if (lit == "true") place(Value(true));
        else if (lit == "false") place(Value(false));
        else if (lit == "null") place(Value(nullptr));
        else {
          base::Result<Value> n = NumberValue(lit, strict);
          if (!n.ok()) return n;
          place(std::move(n).value());
        }
      }
    }
  } while (!open.empty());
  return root;
}

// --- Binding ---

// The rune's case fold for key matching: ASCII letters to upper case, and the
// few other letters whose fold is an ASCII letter.
uint32_t FoldRune(uint32_t r) {
  if (r >= 'a' && r <= 'z') return r - 'a' + 'A';
  switch (r) {
    case 0x212A: return 'K';  // KELVIN SIGN
    case 0x017F: return 'S';  // LATIN SMALL LETTER LONG S
    case 0x0130: return 'I';  // LATIN CAPITAL LETTER I WITH DOT ABOVE
    case 0x0131: return 'I';  // LATIN SMALL LETTER DOTLESS I
  }
  return r;
}

// Compares rune by rune after folding, so byte lengths may differ: the three-byte U+212A matches
// the one-byte 'k'. Both strings must be fully used for a match.
bool FoldEqual(std::string_view key, std::string_view name) {
  size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    uint32_t a, b;
    i += base::Utf8Decode(key.substr(i), &a);
    j += base::Utf8Decode(name.substr(j), &b);
    if (FoldRune(a) != FoldRune(b)) return false;
  }
  return i == key.size() && j == name.size();
}

// An exact match on any field wins before the folded pass, so with fields 'id' and 'ID', the key
// 'ID' binds to 'ID'. Fields of kind kWritten never match.
const internal::FieldDesc* Match(const internal::RecordDesc& desc, std::string_view key) {
  for (const auto& f : desc.fields) {
    if (f.kind != internal::FieldKind::kWritten && f.key == key) return &f;
  }
  for (const auto& f : desc.fields) {
    if (f.kind != internal::FieldKind::kWritten && FoldEqual(key, f.key)) return &f;
  }
  return nullptr;
}

// Names the JSON kind for type errors from the value's first byte. Callers handle null before this
// point, and any other byte names a number.
const char* KindName(char first) {
  switch (first) {
    case '"': return "string";
    case '{': return "object";
    case '[': return "array";
    case 't': case 'f': return "bool";
  }
  return "number";
}

class Binder {
 public:
  explicit Binder(std::string_view text) : c_(text) {}

  // A top-level object binds into the record and null changes nothing. Any other value is skipped
  // and recorded as a type error naming the record's type. A hard error returns at once; otherwise
  // the first saved type error is returned, if there is one.
  base::Error Top(const internal::RecordDesc& desc, void* record) {
    const char first = c_.Peek();
    if (first == '{') {
      if (base::Error err = Object(desc, record)) return err;
    } else {
      const std::string_view v = c_.TakeValue();
      if (v != "null") SaveTypeError(KindName(first), desc.go_type);
    }
    return saved_;
  }

 private:
  // Consumes one object from its '{' through its '}'. Values of unmatched keys are skipped whole.
  base::Error Object(const internal::RecordDesc& desc, void* record) {
    c_.Take();  // '{'
    while (true) {
      char ch = c_.Peek();
      if (ch == ',') {
        c_.Take();
        ch = c_.Peek();
      }
      if (ch == '}') {
        c_.Take();
        return {};
      }
      const std::string key = UnquoteString(c_.TakeStringLiteral());
      c_.Peek();
      c_.Take();  // ':'
      c_.Peek();
      const internal::FieldDesc* f = Match(desc, key);
      if (f == nullptr) {
        c_.TakeValue();
        continue;
      }
      // current_ and path_ place the member for error messages, and both are restored afterwards
      // so that siblings see their own path. For field b inside field a, path_ is [a, b] and
      // current_ is the inner record.
      const internal::RecordDesc* outer = current_;
      current_ = &desc;
      path_.push_back(f->key);
      base::Error err = Member(*f, record);
      path_.pop_back();
      current_ = outer;
      if (err) return err;
    }
  }

  // kAny fields see every value, null included, as a built tree. All other fields skip null, and a
  // value of the wrong kind is recorded as a type error and skipped, so decoding goes on.
  base::Error Member(const internal::FieldDesc& f, void* record) {
    using internal::FieldKind;
    const char first = c_.Peek();
    if (f.kind == FieldKind::kAny) {
      // With strict off, a number beyond double's range builds as infinity instead of failing.
      base::Result<Value> v = Build(c_.TakeValue(), /*strict=*/false);
      // Validated text builds; a failure would bind the empty value.
      return f.set_any(record, std::move(v).value_or(Value()));
    }
    if (first == 'n') {
      c_.TakeScalar();
      return {};
    }
    switch (f.kind) {
      case FieldKind::kRecord:
        if (first == '{') return Object(*f.nested, f.member(record));
        break;
      case FieldKind::kString:
        if (first == '"') {
          f.set_string(record, UnquoteString(c_.TakeStringLiteral()));
          return {};
        }
        break;
      case FieldKind::kText:
        // A failing set_text is returned unchanged and ends decoding at once.
        if (first == '"') return f.set_text(record, UnquoteString(c_.TakeStringLiteral()));
        break;
      case FieldKind::kBool:
        if (first == 't' || first == 'f') {
          // The earlier check guarantees that a scalar starting with t or f is exactly true or
          // false.
          f.set_bool(record, c_.TakeScalar() == "true");
          return {};
        }
        break;
      case FieldKind::kInt:
      case FieldKind::kUint:
        if (first == '-' || IsDigit(first)) {
          // Number records its own type error, so the member returns no error either way.
          Number(f, record, c_.TakeScalar());
          return {};
        }
        break;
      case FieldKind::kAny:
      case FieldKind::kWritten: break;
    }
    SaveTypeError(KindName(first), f.go_type);
    c_.TakeValue();
    return {};
  }

  // Integers take only plain integer literals within the field's range.
  void Number(const internal::FieldDesc& f, void* record, std::string_view lit) {
    const char* b = lit.data();
    const char* e = b + lit.size();
    if (f.kind == internal::FieldKind::kInt) {
      int64_t v;
      auto r = std::from_chars(b, e, v);
      // from_chars must consume the whole literal, so '1.5' fails here and is recorded as "number
      // 1.5". For a field with max 255, 256 parses but is out of range.
      if (r.ec == std::errc() && r.ptr == e && v >= f.min && v <= f.max) {
        f.set_int(record, v);
        return;
      }
    } else {
      uint64_t v;
      auto r = std::from_chars(b, e, v);
      // from_chars does not accept a minus sign for unsigned types, so '-1' is a type error for
      // kUint fields.
      if (r.ec == std::errc() && r.ptr == e && v <= f.umax) {
        f.set_uint(record, v);
        return;
      }
    }
    SaveTypeError("number " + std::string(lit), f.go_type);
  }

  // Only the first error is kept. Outside any object, the message names the Go type; inside one,
  // it names the innermost record and the dotted key path.
  void SaveTypeError(const std::string& found, const std::string& go_type) {
    if (saved_) return;
    std::string text = "json: cannot unmarshal " + found;
    if (current_ == nullptr && path_.empty()) {
      text += " into Go value of type " + go_type;
    } else {
      text += " into Go struct field " + (current_ ? current_->name : std::string()) + ".";
      for (size_t i = 0; i < path_.size(); ++i) {
        if (i > 0) text += '.';
        text += path_[i];
      }
      text += " of type " + go_type;
    }
    saved_ = base::NewError(std::move(text));
  }

  Cursor c_;
  const internal::RecordDesc* current_ = nullptr;
  std::vector<std::string_view> path_;
  base::Error saved_;
};

}  // namespace

base::Result<size_t> Validate(std::string_view text, ParseMode mode) {
  return mode == ParseMode::kWholeText ? ValidateWhole(text) : ValidateFirst(text);
}

base::Result<Value> Parse(std::string_view text, ParseMode mode) {
  // Builds only the prefix that Validate accepted, with strict on so that numbers beyond double's
  // range fail.
  ASSIGN_OR_RETURN(const size_t end, Validate(text, mode));
  return Build(text.substr(0, end), /*strict=*/true);
}

// Drops the outer quotes and decodes the escapes. Because the text passed the check, every
// backslash has a complete escape after it.
std::string UnquoteString(std::string_view lit) {
  const std::string_view s = lit.substr(1, lit.size() - 2);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      const char e = s[i + 1];
      switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t r = static_cast<uint32_t>(Hex4(s, i));
          i += 6;
          if (r >= 0xD800 && r < 0xE000) {
            const int lo = Hex4(s, i);
            if (r < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + static_cast<uint32_t>(lo - 0xDC00);
              i += 6;
            } else {
              r = base::kRuneError;
            }
          }
          base::Utf8Append(out, r);
          continue;
        }
        default: out += e;  // '"', '\\', '/'
      }
      i += 2;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      uint32_t r;
      const size_t n = base::Utf8Decode(s.substr(i), &r);
      // A byte that does not decode consumes one byte and becomes U+FFFD; a valid multi-byte
      // sequence is copied as it is.
      if (r == base::kRuneError && n == 1) {
        base::Utf8Append(out, r);
      } else {
        out.append(s.data() + i, n);
      }
      i += n;
    }
  }
  return out;
}

namespace internal {

// The syntax of the input is checked first, so a text that is not JSON never touches the record.
// Binding then runs on the accepted prefix only.
base::Error DecodeInto(std::string_view text, ParseMode mode, const RecordDesc& desc, void* record) {
  ASSIGN_OR_RETURN(const size_t end, Validate(text, mode));
  return Binder(text.substr(0, end)).Top(desc, record);
}

}  // namespace internal
}  // namespace json
