/*
 * Maps olewrapper Automation calls onto the shared FakeWorld by casting each raw dispatch pointer
 * back to its simulated object.
 */
#include "tests/fakes/ole/fake_automation.h"

#include "src/microsoft/olewrapper/ole_error.h"

namespace fakes::ole {
namespace {

wua_sim::Object* ToObject(olewrapper::RawDispatch raw) { return static_cast<wua_sim::Object*>(raw.ptr); }

wua_sim::InvokeKind ToInvokeKind(olewrapper::CallKind kind) {
  switch (kind) {
    case olewrapper::CallKind::kGet: return wua_sim::InvokeKind::kGet;
    case olewrapper::CallKind::kPut: return wua_sim::InvokeKind::kPut;
    // kMethod, and any value outside the three cases, fall through to a method call.
    case olewrapper::CallKind::kMethod: break;
  }
  return wua_sim::InvokeKind::kMethod;
}

}  // namespace

base::Result<olewrapper::Value> FakeAutomation::Invoke(olewrapper::RawDispatch object, olewrapper::CallKind kind,
                                                       std::string_view name, const olewrapper::Arguments& args) {
  // A null object fails with an invalid-pointer error before the world is asked, so no
  // COM-initialisation check or violation is recorded.
  if (!object) return olewrapper::OleError::New(olewrapper::kEPointer, SystemText(olewrapper::kEPointer));
  return world_->Invoke(ToObject(object), name, ToInvokeKind(kind), args, *this);
}

uint32_t FakeAutomation::AddRef(olewrapper::RawDispatch object) {
  // Null handles are not counted and report zero references.
  return object ? world_->AddRef(ToObject(object)) : 0;
}

uint32_t FakeAutomation::Release(olewrapper::RawDispatch object) {
  return object ? world_->Release(ToObject(object)) : 0;
}

}  // namespace fakes::ole
