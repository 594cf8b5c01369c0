#include "model/patching/json_values.h"

#include <charconv>

namespace patching::internal {

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendTime(std::string& out, const base::Time& t) {
  out += '"';
  t.AppendRfc3339Nano(out);
  out += '"';
}

void AppendUuid(std::string& out, const uuid::UUID& id) {
  out += '"';
  id.AppendTo(out);
  out += '"';
}

}  // namespace patching::internal
