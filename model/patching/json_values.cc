/*
 * Both functions wrap a time's or a UUID's own text form in double quotes, making a JSON string
 * value.
 */
#include "model/patching/json_values.h"

namespace patching::internal {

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
