/*
 * Every call forwards to the shared world. Create and Invoke pass this Automation along so the
 * world can bind the objects it returns to it. Initialize and Uninitialize use the world's
 * per-thread initialisation count, so several Automations on one world share that state.
 */
#pragma once
// The fake olewrapper::Automation: a thin handle onto a FakeWorld. Its
// Objects' references are counted by the world.

#include <memory>

#include "src/microsoft/olewrapper/automation.h"
#include "tests/fakes/ole/fake_world.h"

namespace fakes::ole {

class FakeAutomation final : public olewrapper::Automation {
 public:
  explicit FakeAutomation(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {}

  base::Error Initialize() override { return world_->CoInitializeEx(); }
  void Uninitialize() override { world_->CoUninitialize(); }
  base::Result<olewrapper::Object> Create(std::string_view prog_id) override { return world_->Create(prog_id, *this); }
  base::Result<olewrapper::Value> Invoke(olewrapper::RawDispatch object, olewrapper::CallKind kind,
                                         std::string_view name, const olewrapper::Arguments& args) override;
  uint32_t AddRef(olewrapper::RawDispatch object) override;
  uint32_t Release(olewrapper::RawDispatch object) override;

 private:
  std::shared_ptr<FakeWorld> world_;
};

}  // namespace fakes::ole
