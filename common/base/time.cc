/*
 * Converts between Unix seconds and proleptic Gregorian calendar fields, and formats and parses
 * the text forms. A Time keeps UTC-based seconds, nanoseconds in [0, 1e9) and a display offset;
 * FromCivil subtracts the offset to reach those seconds and Civil adds it back before splitting
 * into fields. The splitting uses FloorDiv so that moments before 1970 fall on the right day.
 */
#include "common/base/time.h"

#include <chrono>

namespace base {
namespace {

// Division rounding toward minus infinity: FloorDiv(-1, 86400) is 0 - 1 = -1 where plain division
// gives 0; FloorDiv(7, 2) stays 3.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Two digits with a leading zero; `v` must be 0 to 99.
void Append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Counts from a year that starts in March, so the leap day ends it, in eras of 146097 days (400
// years). For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
// 719468 = 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse: for 0, doe is 135080, yoe 369, doy 306, mp 10, giving day 1, month 1 and year 369 +
// 1600 + 1 = 1970.
void CivilFromDays(int64_t z, int64_t* year, int* month, int* day) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

// Carries whole seconds out of `nanos` so that nanos_ ends in [0, 1e9): seconds 10 with nanos -1
// become 9 and 999999999.
Time Time::FromUnix(int64_t seconds, int32_t nanos, int32_t offset_seconds) {
  Time t;
  seconds += FloorDiv(nanos, 1000000000);
  nanos = static_cast<int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  t.seconds_ = seconds;
  t.nanos_ = nanos;
  t.offset_ = offset_seconds;
  return t;
}

// The fields are local to `offset_seconds`, so subtracting it gives the UTC-based count: 23:59:58
// at -7200 is 01:59:58 UTC.
Time Time::FromCivil(const CivilTime& c, int32_t offset_seconds) {
  const int64_t days = DaysFromCivil(c.year, c.month, c.day);
  const int64_t local = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
  return FromUnix(local - offset_seconds, c.nanosecond, offset_seconds);
}

Time Time::Now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return FromUnix(FloorDiv(ns, 1000000000), static_cast<int32_t>(ns - FloorDiv(ns, 1000000000) * 1000000000));
}

Time Time::NowLocal() {
  const Time utc = Now();
  // Keeps the same moment and only attaches the offset the local zone has at it.
  return FromUnix(utc.seconds_, utc.nanos_, LocalUtcOffsetSeconds(utc.seconds_));
}

CivilTime Time::Civil() const {
  const int64_t local = seconds_ + offset_;
  // Floor division keeps secs in [0, 86400): a local count of -1 is day -1 at second 86399,
  // 1969-12-31 23:59:59.
  const int64_t days = FloorDiv(local, 86400);
  const int64_t secs = local - days * 86400;
  CivilTime c{};
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs % 3600 / 60);
  c.second = static_cast<int>(secs % 60);
  c.nanosecond = nanos_;
  return c;
}

void Time::AppendRfc3339Nano(std::string& out) const {
  const CivilTime c = Civil();
  int64_t y = c.year;
  if (y < 0) {
    out += '-';
    y = -y;
  }
  const std::string year = std::to_string(y);
  if (year.size() < 4) out.append(4 - year.size(), '0');
  out += year;
  out += '-';
  Append2(out, c.month);
  out += '-';
  Append2(out, c.day);
  out += 'T';
  Append2(out, c.hour);
  out += ':';
  Append2(out, c.minute);
  out += ':';
  Append2(out, c.second);
  if (c.nanosecond != 0) {
    // Writes all nine digits, leading zeros kept, then drops trailing zeros: 120000000 gives
    // ".12", 1 gives ".000000001".
    char digits[10];
    int32_t n = c.nanosecond;
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int len = 9;
    while (len > 0 && digits[len - 1] == '0') --len;
    out += '.';
    out.append(digits, static_cast<size_t>(len));
  }
  if (offset_ == 0) {
    out += 'Z';
    return;
  }
  int32_t off = offset_;
  out += off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  Append2(out, off / 3600);
  out += ':';
  Append2(out, off % 3600 / 60);
}

std::string Time::FormatRfc3339Nano() const {
  std::string out;
  AppendRfc3339Nano(out);
  return out;
}

Result<Time> ParseRfc1123Z(std::string_view text) {
  const std::string_view layout = "Mon, 02 Jan 2006 15:04:05 -0700";
  auto fail = [&] {
    return Result<Time>(
        NewError("parsing time \"" + std::string(text) + "\" as \"" + std::string(layout) + "\": cannot parse"));
  };
  // Every field sits at a fixed place in the 31-character layout, so any other length fails before
  // indexing.
  if (text.size() != layout.size()) return fail();
  auto num = [&](size_t at, size_t len, int* out) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
  };
  bool day_ok = false;
  for (auto d : kDays) day_ok |= text.substr(0, 3) == d;
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  int day, year, hour, minute, second, zh, zm;
  if (!day_ok || month == 0 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ' ||
      (text[26] != '+' && text[26] != '-') || !num(5, 2, &day) || !num(12, 4, &year) ||
      !num(17, 2, &hour) || !num(20, 2, &minute) || !num(23, 2, &second) || !num(27, 2, &zh) ||
      !num(29, 2, &zm) || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return fail();
  }
  // "-0130" gives -(1 * 3600 + 30 * 60) = -5400 seconds.
  const int32_t offset = (text[26] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
  return Time::FromCivil({year, month, day, hour, minute, second, 0}, offset);
}

}  // namespace base
