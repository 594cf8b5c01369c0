/*
 * FakeOle forwards CoInitializeEx and CoUninitialize to the world's per-thread initialisation
 * count, and FakeOleUtil forwards CallMethod and CreateObject to the world. Neither holds state
 * beyond the shared world, so any number of them over one world see the same objects, references
 * and violations.
 */
#pragma once
// The fake Ole and OleUtil: thin handles onto a FakeWorld.

#include <memory>

#include "src/microsoft/olewrapper/ole.h"
#include "src/microsoft/olewrapper/ole_util.h"
#include "tests/fakes/ole/fake_world.h"

namespace fake_ole {

class FakeOle final : public olewrapper::Ole {
 public:
  explicit FakeOle(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {}
  base::Error CoInitializeEx() override { return world_->CoInitializeEx(); }
  void CoUninitialize() override { world_->CoUninitialize(); }

 private:
  std::shared_ptr<FakeWorld> world_;
};

class FakeOleUtil final : public olewrapper::OleUtil {
 public:
  explicit FakeOleUtil(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {}
  base::Result<std::unique_ptr<olewrapper::Variant>> CallMethod(
      olewrapper::RawDispatch dispatch, std::string_view name,
      const olewrapper::Arguments& args = {}) override;
  base::Result<std::unique_ptr<olewrapper::Unknown>> CreateObject(std::string_view prog_id) override {
    return world_->CreateObject(prog_id);
  }

 private:
  std::shared_ptr<FakeWorld> world_;
};

}  // namespace fake_ole
