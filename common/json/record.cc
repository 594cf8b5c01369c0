#include "common/json/record.h"

#include <charconv>

namespace json::internal {

void AppendRecord(std::string& out, const RecordDesc& desc, const void* record) {
  if (desc.fields.empty()) {
    out += "{}";
    return;
  }
  for (const FieldDesc& f : desc.fields) {
    out += f.prefix;
    if (f.append) {
      f.append(record, out);
    } else {
      out += "null";
    }
  }
  out += '}';
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace json::internal
