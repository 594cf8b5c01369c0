/*
 * Implements printf-style formatting. AppendFormat scans the format, parses each directive's
 * flags, width, precision and verb into a Spec, and hands the next argument to FormatOne, which
 * picks a rendering from the argument's Kind and the verb. Every rendering goes through Pad for
 * width and alignment. A verb that does not fit the Kind falls to BadVerb, which writes the type
 * name and the plain %v form. Missing arguments, extra arguments and a trailing "%" are spelled
 * out in the output instead of failing.
 */
#include "common/base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/base/utf8.h"

namespace base {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// One directive's parse. Width and precision stay -1 when absent, and zero never survives
// alongside minus.
struct Spec {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Width counts runes, not bytes. Example: width 5, body "-42" and the zero flag give a pad of 2,
// and the result is "-" + "00" + "42" = "-0042". Non-numeric bodies always pad with spaces.
void Pad(std::string& out, std::string_view body, const Spec& spec, bool numeric) {
  const int pad = spec.width - static_cast<int>(Utf8RuneCount(body));
  if (pad <= 0) {
    out.append(body);
    return;
  }
  if (spec.minus) {
    out.append(body);
    out.append(static_cast<size_t>(pad), ' ');
    return;
  }
  if (spec.zero && numeric) {
    // Zeros go after the sign.
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body.substr(0, sign));
    out.append(static_cast<size_t>(pad), '0');
    out.append(body.substr(sign));
    return;
  }
  out.append(static_cast<size_t>(pad), ' ');
  out.append(body);
}

// Digits come out least significant first and are inserted at the front. The do-while makes zero
// give "0".
std::string UnsignedDigits(uint64_t v, int base, bool upper) {
  const char* digits = upper ? kUpperHex : kLowerHex;
  std::string s;
  do {
    s.insert(s.begin(), digits[v % base]);
    v /= base;
  } while (v != 0);
  return s;
}

// The text is the sign, then the "#" prefix, then the digits, zero-extended to the precision; "b"
// never gets a prefix. Example: -26 with %X gives "-" + "1A".
std::string IntegerText(bool negative, uint64_t magnitude, const Spec& spec) {
  int base = 10;
  bool upper = false;
  std::string prefix;
  switch (spec.verb) {
    case 'x': base = 16; if (spec.sharp) prefix = "0x"; break;
    case 'X': base = 16; upper = true; if (spec.sharp) prefix = "0X"; break;
    case 'o': base = 8; if (spec.sharp) prefix = "0"; break;
    case 'b': base = 2; break;
    default: break;
  }
  std::string digits = UnsignedDigits(magnitude, base, upper);
  if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  std::string s = negative ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
  return s + prefix + digits;
}

void AppendRune(std::string& out, uint32_t r) { Utf8Append(out, r); }

// Reuses Quote on the rune's UTF-8 text and swaps its double quotes for single ones. The two quote
// characters need the opposite escaping from a string, so they return fixed texts.
std::string QuoteRune(uint32_t r) {
  std::string body = Quote(Utf8Encode(r));
  body.front() = '\'';
  body.back() = '\'';
  if (r == '"') return "'\"'";
  if (r == '\'') return "'\\''";
  // Quote escapes '"'; a rune literal escapes '\'' instead, handled above.
  return body;
}

// NaN and the infinities get fixed spellings. %f and %e default to six digits, and %g with a
// precision keeps at least one significant digit.
std::string ShortestFloat(double v, char verb, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  if (verb == 'f' || verb == 'F') {
    std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : precision, v);
    return buf;
  }
  if (verb == 'e' || verb == 'E') {
    std::snprintf(buf, sizeof buf, verb == 'e' ? "%.*e" : "%.*E", precision < 0 ? 6 : precision, v);
    return buf;
  }
  if (precision >= 0) {
    std::snprintf(buf, sizeof buf, "%.*g", precision == 0 ? 1 : precision, v);
    return buf;
  }
  // Shortest digits that read back the same; exponent form when the exponent
  // is below -4 or at least 21 digits long, as %v prints floats.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const size_t epos = sci.find('e');
  // The exponent of the scientific text decides the form. For 1e21 the exponent is 21, so the
  // output is "1e+21", with the exponent padded to at least two digits. For 100000.0 the exponent
  // is 5, so the fixed form "100000" is printed.
  const int exp = std::stoi(sci.substr(epos + 1));
  if (exp < -4 || exp >= 21) {
    std::string mant = sci.substr(0, epos);
    std::string e = sci.substr(epos + 1);
    const char sign = e[0] == '-' ? '-' : '+';
    if (e[0] == '-' || e[0] == '+') e = e.substr(1);
    if (e.size() < 2) e.insert(0, "0");
    return mant + "e" + sign + e;
  }
  res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

void BadVerb(std::string& out, const Spec& spec, const FmtArg& arg);

// Formats one argument; returns false when the verb does not fit the kind.
bool FormatOne(std::string& out, const Spec& spec, const FmtArg& arg) {
  const char verb = spec.verb;
  switch (arg.kind()) {
    case FmtArg::Kind::kString: {
      const std::string& s = arg.text();
      if (verb == 's' || verb == 'v') {
        std::string_view body = s;
        std::string cut;
        // Precision cuts the string to that many runes, not bytes, so "%.2s" of "héllo" keeps
        // "hé".
        if (spec.precision >= 0) {
          cut = Utf8Prefix(s, static_cast<size_t>(spec.precision));
          body = cut;
        }
        Pad(out, body, spec, false);
        return true;
      }
      if (verb == 'q') { Pad(out, Quote(s), spec, false); return true; }
      if (verb == 'x' || verb == 'X') {
        const char* digits = verb == 'X' ? kUpperHex : kLowerHex;
        std::string hex;
        // %x of a string writes two hex digits per byte, high nibble first.
        for (unsigned char c : s) { hex += digits[c >> 4]; hex += digits[c & 15]; }
        Pad(out, hex, spec, false);
        return true;
      }
      return false;
    }
    case FmtArg::Kind::kInt:
    case FmtArg::Kind::kUint: {
      const bool negative = arg.kind() == FmtArg::Kind::kInt && arg.int_value() < 0;
      // The magnitude of a negative int comes from unsigned negation, which also works for the
      // smallest int64, whose positive value does not fit in int64.
      const uint64_t magnitude =
          arg.kind() == FmtArg::Kind::kUint ? arg.uint_value()
          : negative ? 0 - static_cast<uint64_t>(arg.int_value())
                     : static_cast<uint64_t>(arg.int_value());
      switch (verb) {
        case 'd': case 'v': case 'x': case 'X': case 'o': case 'b':
          Pad(out, IntegerText(negative, magnitude, spec), spec, true);
          return true;
        case 'c': {
          std::string body;
          // A negative value is no rune, so it prints U+FFFD; %q also maps values beyond U+10FFFF
          // to it.
          AppendRune(body, negative ? 0xFFFD : static_cast<uint32_t>(magnitude));
          Pad(out, body, spec, false);
          return true;
        }
        case 'q':
          Pad(out, QuoteRune(negative || magnitude > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(magnitude)), spec, false);
          return true;
        default:
          return false;
      }
    }
    case FmtArg::Kind::kBool:
      if (verb == 't' || verb == 'v') {
        // A bool keeps its value in the unsigned field.
        Pad(out, arg.uint_value() ? "true" : "false", spec, false);
        return true;
      }
      return false;
    case FmtArg::Kind::kFloat:
      switch (verb) {
        case 'v': case 'g': case 'G': case 'f': case 'F': case 'e': case 'E': {
          // %v of a float is the shortest %g form. A "+" is added only when the text has no sign
          // yet, and zero padding goes after the sign, as for integers.
          std::string body = ShortestFloat(arg.float_value(), verb == 'v' ? 'g' : verb, spec.precision);
          if (spec.plus && !body.empty() && body[0] != '-' && body[0] != '+') body.insert(0, "+");
          Pad(out, body, spec, true);
          return true;
        }
        default:
          return false;
      }
    case FmtArg::Kind::kError: {
      const Error& e = arg.error();
      // An empty Error prints "<nil>" only for %v and %w; any other verb goes to BadVerb, which
      // also writes "<nil>".
      if (!e) {
        if (verb == 'v' || verb == 'w') { Pad(out, "<nil>", spec, false); return true; }
        return false;
      }
      if (verb == 'v' || verb == 's' || verb == 'w') {
        // Only %+v prints Detail; %+s and %+w still print Text.
        Pad(out, spec.plus && verb == 'v' ? e.Detail() : e.Text(), spec, false);
        return true;
      }
      if (verb == 'q') { Pad(out, Quote(e.Text()), spec, false); return true; }
      return false;
    }
    case FmtArg::Kind::kValue:
      if (verb == 'v' || verb == 's') {
        // %+v uses the form with field names, while %v and %s use the plain form.
        Pad(out, spec.plus && verb == 'v' ? arg.fields_text() : arg.text(), spec, false);
        return true;
      }
      return false;
  }
  return false;
}

// The %v form of an argument, used in mismatch and EXTRA texts; every Kind accepts 'v', so
// FormatOne's result needs no check here.
std::string ArgPlain(const FmtArg& arg) {
  std::string s;
  Spec spec;
  spec.verb = 'v';
  FormatOne(s, spec, arg);
  return s;
}

// Writes "%!<verb>(<type>=<value>)"; for example, %d of "abc" gives "%!d(string=abc)".
void BadVerb(std::string& out, const Spec& spec, const FmtArg& arg) {
  out += "%!";
  out += spec.verb;
  out += '(';
  if (arg.kind() == FmtArg::Kind::kError && !arg.error()) {
    out += "<nil>";
  } else {
    out += arg.TypeName();
    out += '=';
    out += ArgPlain(arg);
  }
  out += ')';
}

// Reads a decimal number at `pos`; -1 when there is none.
int ReadNumber(std::string_view f, size_t& pos) {
  if (pos >= f.size() || f[pos] < '0' || f[pos] > '9') return -1;
  int n = 0;
  while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') {
    // Digits past about a million are still consumed but no longer added, so a long number cannot
    // overflow int.
    if (n < 1000000) n = n * 10 + (f[pos] - '0');
    ++pos;
  }
  return n;
}

}  // namespace

// Integer and value kinds report the name captured when the argument was built; the other kinds
// have fixed names.
std::string FmtArg::TypeName() const {
  switch (kind_) {
    case Kind::kString: return "string";
    case Kind::kInt: case Kind::kUint: return type_;
    case Kind::kBool: return "bool";
    case Kind::kFloat: return "float64";
    case Kind::kError: return "*errors.errorString";
    case Kind::kValue: return type_;
  }
  return "?";
}

// Works byte by byte: bytes from 0x20 up, other than DEL, pass through, including UTF-8 lead and
// continuation bytes, so multibyte text is unchanged. DEL becomes "\x7f".
std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      out += ch;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\x";
        out += kLowerHex[c >> 4];
        out += kLowerHex[c & 15];
    }
  }
  return out;
}

namespace {

// Escapes what was appended to `out` from `mark` on.
void EscapeFrom(std::string& out, size_t mark, bool escape) {
  // Only the tail from mark on is rewritten, so earlier output, including the format's own literal
  // text, is never escaped.
  if (!escape || mark >= out.size()) return;
  const std::string escaped = EscapeControls(std::string_view(out).substr(mark));
  out.replace(mark, std::string::npos, escaped);
}

}  // namespace

void AppendFormat(std::string& out, std::string_view f, std::span<const FmtArg> args,
                  std::vector<Error>* wrapped, bool escape_controls) {
  size_t next_arg = 0;
  size_t i = 0;
  while (i < f.size()) {
    // Literal text up to each '%' is copied as it is.
    const size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, pct - i));
    i = pct + 1;
    // A '%' as the last byte writes "%!(NOVERB)" and ends the scan.
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    // Flags may repeat in any order. A '0' after '-' is ignored, and a '-' after '0' clears it,
    // since left alignment never zero-pads.
    for (bool flags = true; flags && i < f.size();) {
      switch (f[i]) {
        case '-': spec.minus = true; spec.zero = false; ++i; break;
        case '+': spec.plus = true; ++i; break;
        case '#': spec.sharp = true; ++i; break;
        case ' ': spec.space = true; ++i; break;
        case '0': spec.zero = !spec.minus; ++i; break;
        default: flags = false;
      }
    }
    spec.width = ReadNumber(f, i);
    // A '.' with no digits after it means precision 0, so "%.s" prints an empty string.
    if (i < f.size() && f[i] == '.') {
      ++i;
      spec.precision = ReadNumber(f, i);
      if (spec.precision < 0) spec.precision = 0;
    }
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is one rune.
    const size_t verb_len = Utf8RuneLength(f.substr(i));
    const std::string_view verb_text = f.substr(i, verb_len);
    i += verb_len;
    // %% consumes no argument.
    if (verb_text == "%") {
      out += '%';
      continue;
    }
    spec.verb = verb_len == 1 ? verb_text[0] : '?';
    if (next_arg >= args.size()) {
      out += "%!";
      out.append(verb_text);
      out += "(MISSING)";
      continue;
    }
    const FmtArg& arg = args[next_arg++];
    const size_t mark = out.size();
    // %w records a cause only when a list is passed, as Errorf does; Sprintf passes none, so its
    // %w prints as a mismatch. An empty Error prints "<nil>" but is not recorded.
    if (spec.verb == 'w') {
      if (arg.kind() == FmtArg::Kind::kError && wrapped != nullptr) {
        if (arg.error()) wrapped->push_back(arg.error());
        FormatOne(out, spec, arg);
      } else {
        BadVerb(out, spec, arg);
      }
    } else if (verb_len != 1 || !FormatOne(out, spec, arg)) {
      BadVerb(out, spec, arg);
    }
    EscapeFrom(out, mark, escape_controls);
  }
  // Unused arguments are listed in order after the text, as in "x%!(EXTRA int=1, string=y)", and
  // are escaped like any argument output.
  if (next_arg < args.size()) {
    const size_t mark = out.size();
    out += "%!(EXTRA ";
    for (size_t k = next_arg; k < args.size(); ++k) {
      if (k > next_arg) out += ", ";
      out += args[k].TypeName();
      out += '=';
      out += ArgPlain(args[k]);
    }
    out += ')';
    EscapeFrom(out, mark, escape_controls);
  }
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    uint32_t r = 0;
    const size_t n = Utf8Decode(s.substr(i), &r);
    // Only a decode error of length 1 marks an invalid byte, written as \xNN and skipped alone, so
    // "\xff" followed by "é" gives "\xffé". A real U+FFFD decodes with length 3 and is kept.
    if (r == kRuneError && n == 1) {
      out += "\\x";
      out += kLowerHex[static_cast<unsigned char>(s[i]) >> 4];
      out += kLowerHex[static_cast<unsigned char>(s[i]) & 15];
      i += 1;
      continue;
    }
    i += n;
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (r < ' ' || r == 0x7f) {
      out += "\\x";
      out += kLowerHex[r >> 4];
      out += kLowerHex[r & 15];
    } else if (Utf8IsPrint(r)) {
      AppendRune(out, r);
    } else if (r < 0x10000) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kLowerHex[(r >> shift) & 15];
    } else {
      out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out += kLowerHex[(r >> shift) & 15];
    }
  }
  out += '"';
  return out;
}

}  // namespace base
