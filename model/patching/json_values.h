#pragma once
// Writers of the value kinds that the patching records' binding tables write
// with `json::Field::Written` (the JSON library knows no times or UUIDs).

#include <string>

#include "common/base/time.h"
#include "common/uuid/uuid.h"

namespace patching::internal {

// "2006-01-02T15:04:05.999999999Z07:00"; the zero time is "0001-01-01T00:00:00Z".
void AppendTime(std::string& out, const base::Time& t);
// 36 lower-case characters.
void AppendUuid(std::string& out, const uuid::UUID& id);

}  // namespace patching::internal
