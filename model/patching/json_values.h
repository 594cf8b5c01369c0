#pragma once
// Encoding of the value kinds shared by the patching records. Records write
// their constant keys themselves, so these append values only.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base/time.h"
#include "common/json/writer.h"
#include "common/uuid/uuid.h"
#include "model/patching/shared_list.h"

namespace patching::internal {

void AppendInt(std::string& out, int64_t v);
inline void AppendBool(std::string& out, bool v) { out += v ? "true" : "false"; }
// "2006-01-02T15:04:05.999999999Z07:00"; the zero time is "0001-01-01T00:00:00Z".
void AppendTime(std::string& out, const base::Time& t);
// 36 lower-case characters.
void AppendUuid(std::string& out, const uuid::UUID& id);

// null for an absent list, else [a,b,...] with `append` per element.
template <class T, class F>
void AppendList(std::string& out, const T* items, F append) {
  if (items == nullptr) {
    out += "null";
    return;
  }
  out += '[';
  bool first = true;
  for (const auto& item : *items) {
    if (!first) out += ',';
    first = false;
    append(out, item);
  }
  out += ']';
}

}  // namespace patching::internal
