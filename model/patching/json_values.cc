#include "model/patching/json_values.h"

#include "common/json/writer.h"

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

void AppendTexts(std::string& out, const std::optional<std::vector<std::string>>& texts) {
  if (!texts) {
    out += "null";
    return;
  }
  out += '[';
  for (size_t i = 0; i < texts->size(); ++i) {
    if (i != 0) out += ',';
    json::AppendString(out, (*texts)[i]);
  }
  out += ']';
}

}  // namespace patching::internal
