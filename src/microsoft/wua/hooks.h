#pragma once
// The package's replaceable hooks: how update ids are parsed and how
// automation dates become calendar times. Tests swap them to reach the
// failure paths that the real functions rarely take.

#include <cstdint>
#include <string_view>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/uuid/uuid.h"

namespace wua {

using UUIDParser = base::Result<uuid::UUID> (*)(std::string_view text);
using VariantDateConverter = base::Result<base::Time> (*)(uint64_t payload);

// uuid::Parse unless replaced.
extern UUIDParser parseUUID;
// olewrapper::GetVariantDate unless replaced.
extern VariantDateConverter getVariantDate;

// Puts the hooks back as they were when it goes out of scope.
class ScopedHooks {
 public:
  ScopedHooks() : uuid_(parseUUID), date_(getVariantDate) {}
  ~ScopedHooks() {
    parseUUID = uuid_;
    getVariantDate = date_;
  }
  ScopedHooks(const ScopedHooks&) = delete;
  ScopedHooks& operator=(const ScopedHooks&) = delete;

 private:
  UUIDParser uuid_;
  VariantDateConverter date_;
};

}  // namespace wua
