/*
 * Writes a record as one object from each field's precomputed prefix and value; fields without
 * append write null, and no fields give {}.
 */
#include "common/json/record.h"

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

}  // namespace json::internal
