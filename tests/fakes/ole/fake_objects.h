#pragma once
// The fake Unknown, Dispatch and Variant. Ownership follows the real
// wrapper: an Unknown and each Dispatch own one counted reference; a Variant
// holding an object shares its reference with the Dispatches ToIDispatch
// hands out, and the reference is given up once, by whichever lets go first.

#include <memory>

#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/variant.h"
#include "tests/fakes/ole/fake_world.h"

namespace fake_ole {

// One counted reference to an object of the world.
class RefSlot {
 public:
  // Takes over a reference already counted by FakeWorld::AddRef.
  RefSlot(std::shared_ptr<FakeWorld> world, wua_sim::Object* object)
      : world_(std::move(world)), object_(object) {}
  ~RefSlot() { Release(); }
  RefSlot(const RefSlot&) = delete;
  RefSlot& operator=(const RefSlot&) = delete;

  wua_sim::Object* get() const { return object_; }
  int32_t Release();

 private:
  std::shared_ptr<FakeWorld> world_;
  wua_sim::Object* object_;
};

class FakeDispatch final : public olewrapper::Dispatch {
 public:
  FakeDispatch(std::shared_ptr<FakeWorld> world, std::shared_ptr<RefSlot> slot)
      : world_(std::move(world)), slot_(std::move(slot)) {}

  base::Result<std::unique_ptr<olewrapper::Variant>> CallMethod(
      std::string_view name, const olewrapper::Arguments& args = {}) override;
  olewrapper::RawDispatch GetDispatch() const override;
  base::Result<std::unique_ptr<olewrapper::Variant>> GetProperty(
      std::string_view name, const olewrapper::Arguments& args = {}) override;
  base::Result<std::unique_ptr<olewrapper::Variant>> PutProperty(
      std::string_view name, const olewrapper::Arguments& args) override;
  int32_t Release() override;

 private:
  base::Result<std::unique_ptr<olewrapper::Variant>> Invoke(std::string_view name,
                                                            wua_sim::InvokeKind kind,
                                                            const olewrapper::Arguments& args);
  std::shared_ptr<FakeWorld> world_;
  std::shared_ptr<RefSlot> slot_;
};

class FakeUnknown final : public olewrapper::Unknown {
 public:
  FakeUnknown(std::shared_ptr<FakeWorld> world, wua_sim::Object* counted)
      : world_(world), slot_(std::make_shared<RefSlot>(world, counted)) {}

  base::Result<std::unique_ptr<olewrapper::Dispatch>> ConvertToIDispatch() override;
  olewrapper::RawUnknown GetUnknown() const override;
  void Release() override { slot_->Release(); }
  base::Result<std::unique_ptr<olewrapper::Dispatch>> ToIDispatch(const olewrapper::Guid& iid) override;

 private:
  std::shared_ptr<FakeWorld> world_;
  std::shared_ptr<RefSlot> slot_;
};

class FakeVariant final : public olewrapper::Variant {
 public:
  // When `value` holds an object, `slot` is its counted reference.
  FakeVariant(std::shared_ptr<FakeWorld> world, wua_sim::Value value, std::shared_ptr<RefSlot> slot)
      : world_(std::move(world)), value_(std::move(value)), slot_(std::move(slot)) {}

  base::Error Clear() override;
  std::unique_ptr<olewrapper::Dispatch> ConvertVariantToIDispatch(olewrapper::Variant& other) override;
  int64_t GetVal() const override;
  olewrapper::RawVariant GetVariant() const override;
  std::unique_ptr<olewrapper::Dispatch> ToIDispatch() override;
  std::string ToString() const override;
  olewrapper::TypedValue Value() const override;

  // The simulated value, as the raw VARIANT of this fake (GetVariant points at it).
  const wua_sim::Value& Current() const;

 private:
  std::shared_ptr<FakeWorld> world_;
  wua_sim::Value value_;
  std::shared_ptr<RefSlot> slot_;
};

}  // namespace fake_ole
