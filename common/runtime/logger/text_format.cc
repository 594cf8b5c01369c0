/*
 * Builds one text log line by appending fields in a fixed order to a single string: UTC time with
 * microseconds, host, service, transaction id, caller position, level and message, each followed
 * by one space, then a closing line feed when the message lacks one.
 */
#include "common/runtime/logger/text_format.h"

#include "common/runtime/logger/caller.h"

namespace logger {
namespace {

void AppendPadded(std::string& out, int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

void AppendTime(std::string& out, const base::Time& t) {
  const base::CivilTime c = t.ToUtc().Civil();
  AppendPadded(out, c.year, 4);
  out += '/';
  AppendPadded(out, c.month, 2);
  out += '/';
  AppendPadded(out, c.day, 2);
  out += ' ';
  AppendPadded(out, c.hour, 2);
  out += ':';
  AppendPadded(out, c.minute, 2);
  out += ':';
  AppendPadded(out, c.second, 2);
  out += '.';
  // Microseconds: 123456789 ns prints as 123456, and 999 ns as 000000.
  AppendPadded(out, c.nanosecond / 1000, 6);
}

}  // namespace

std::string TextLine(const TextRecord& r) {
  std::string out;
  out.reserve(64 + r.host.size() + r.service.size() + r.txid.size() + r.message.size());
  AppendTime(out, r.time);
  out += ' ';
  out.append(r.host).append(1, ' ');
  out.append(r.service).append(1, ' ');
  out.append(r.txid).append(1, ' ');
  AppendTextCaller(out, r.file, r.line);
  out += ' ';
  out.append(r.level).append(1, ' ');
  out.append(r.message);
  if (r.message.empty() || r.message.back() != '\n') out += '\n';
  return out;
}

}  // namespace logger
