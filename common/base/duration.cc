/*
 * Parses duration text, an optional sign followed by numbers that each carry a unit such as
 * "1h30m" or "-1.5us", into signed nanoseconds, and quotes input for its error messages. Each
 * piece is added as an unsigned 64-bit magnitude checked against 2^63. The sign is applied only at
 * the end, so the most negative value can be reached while the positive side stops one short.
 */
#include "common/base/duration.h"

#include <algorithm>
#include <cstdint>

#include "common/base/utf8.h"

namespace base {
namespace {

// 2^63 is the magnitude of the most negative Duration; positive results are held to 2^63 - 1 at
// the end.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

Error Invalid(std::string_view orig) {
  return NewError("time: invalid duration " + QuoteDurationText(orig));
}

bool UnitValue(std::string_view u, uint64_t* nanos) {
  static constexpr struct { std::string_view name; uint64_t value; } kUnits[] = {
      {"ns", 1},
      {"us", 1000},
      {"\xC2\xB5s", 1000},  // U+00B5 micro sign
      {"\xCE\xBCs", 1000},  // U+03BC Greek mu
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", 60ull * 1000000000},
      {"h", 3600ull * 1000000000},
  };
  for (const auto& unit : kUnits) {
    if (unit.name == u) {
      *nanos = unit.value;
      return true;
    }
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading [0-9]*; false on overflow.
bool LeadingInt(std::string_view& s, uint64_t* x) {
  *x = 0;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    // Checking before the multiply keeps x * 10 from wrapping.
    if (*x > kMaxMagnitude / 10) return false;
    *x = *x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (*x > kMaxMagnitude) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Leading [0-9]* of a fraction; stops adding precision instead of overflowing.
void LeadingFraction(std::string_view& s, uint64_t* x, double* scale) {
  *x = 0;
  *scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (overflow) continue;
    // Past this point further digits are consumed but add nothing to the value or the scale, so a
    // long fraction loses precision instead of failing.
    if (*x > (kMaxMagnitude - 1) / 10) {
      overflow = true;
      continue;
    }
    const uint64_t y = *x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > kMaxMagnitude) {
      overflow = true;
      continue;
    }
    *x = y;
    *scale *= 10;
  }
  s.remove_prefix(i);
}

}  // namespace

std::chrono::steady_clock::time_point DeadlineAfter(Duration d) {
  // Waits on a steady deadline may be carried out on the system clock (the
  // MinGW runtime does), whose nanosecond count ends in 2262 and cannot go
  // before 1970: a century is as good as for ever, and any deadline in the
  // past is now.
  constexpr Duration kLongest = std::chrono::hours(24 * 365 * 100);
  // A negative d gives now, and 200 years gives now plus 100 years.
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::clamp(d, Duration::zero(), kLongest));
}

std::string QuoteDurationText(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Control bytes and bytes of 0x80 and up are escaped, so a tab becomes \x09; a quote or
    // backslash gets a backslash in front.
    if (c >= 0x80 || c < ' ') {
      // A whole multi-byte rune (or one invalid byte) as \x escapes.
      const size_t width = c < ' ' ? 1 : Utf8RuneLength(s.substr(i));
      for (size_t j = 0; j < width; ++j) {
        const auto b = static_cast<unsigned char>(s[i + j]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      i += width;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
    ++i;
  }
  out += '"';
  return out;
}

Result<Duration> ParseDuration(std::string_view text) {
  const std::string_view orig = text;
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // "0", "+0" and "-0" are the only numbers accepted without a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return Invalid(orig);

  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigit(s[0]))) return Invalid(orig);
    const size_t before = s.size();
    uint64_t whole = 0;
    if (!LeadingInt(s, &whole)) return Invalid(orig);
    // pre and post record whether digits stood before and after the dot; "." alone has neither and
    // fails, while "5." and ".5" pass.
    const bool pre = before != s.size();

    uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t at = s.size();
      LeadingFraction(s, &frac, &scale);
      post = at != s.size();
    }
    if (!pre && !post) return Invalid(orig);

    // The unit runs up to the next digit or dot, so "1h30m" yields "h" and then "m".
    size_t i = 0;
    while (i < s.size() && !(s[i] == '.' || IsDigit(s[i]))) ++i;
    if (i == 0) return NewError("time: missing unit in duration " + QuoteDurationText(orig));
    const std::string_view unit_text = s.substr(0, i);
    s.remove_prefix(i);
    uint64_t unit = 0;
    if (!UnitValue(unit_text, &unit)) {
      return NewError("time: unknown unit " + QuoteDurationText(unit_text) + " in duration " + QuoteDurationText(orig));
    }
    if (whole > kMaxMagnitude / unit) return Invalid(orig);
    whole *= unit;
    if (frac > 0) {
      // The fraction is scaled by unit / scale. For "1.5h" this is 1 * 3600e9 plus 5 * (3600e9 /
      // 10), giving 5400e9 ns.
      whole += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (whole > kMaxMagnitude) return Invalid(orig);
    }
    total += whole;
    if (total > kMaxMagnitude) return Invalid(orig);
  }
  // 0 - total wraps in unsigned arithmetic, so a total of 2^63 becomes the most negative value.
  if (negative) return Duration(static_cast<int64_t>(0 - total));
  // A positive result must fit in int64, so 2^63, which is allowed for negatives, fails here.
  if (total > kMaxMagnitude - 1) return Invalid(orig);
  return Duration(static_cast<int64_t>(total));
}

}  // namespace base
