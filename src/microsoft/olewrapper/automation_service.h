#pragma once
// Automation over the system's COM library (ole32 and oleaut32, loaded on
// first use). Outside Windows every call reports that COM is not available.

#include "src/microsoft/olewrapper/automation.h"

namespace olewrapper {

class AutomationService final : public Automation {
 public:
  base::Error Initialize() override;
  void Uninitialize() override;
  base::Result<Object> Create(std::string_view prog_id) override;
  base::Result<Value> Invoke(RawDispatch object, CallKind kind, std::string_view name,
                             const Arguments& args) override;
  uint32_t AddRef(RawDispatch object) override;
  uint32_t Release(RawDispatch object) override;
};

}  // namespace olewrapper
