#pragma once
// The text layout: one line per record,
// "YYYY/MM/DD HH:MM:SS.uuuuuu host service txid dir/file:line: LEVEL_ message\n".

#include <string>
#include <string_view>

#include "common/base/time.h"

namespace logger {

struct TextRecord {
  base::Time time;            // printed in UTC
  std::string_view host;
  std::string_view service;
  std::string_view txid;
  const char* file = nullptr;  // null: position unknown
  int line = 0;
  std::string_view level;      // the level slot as given (padded names for records)
  std::string_view message;
};

// The whole line, ending in exactly one line feed when the message does not
// already end with one.
std::string TextLine(const TextRecord& record);

}  // namespace logger
