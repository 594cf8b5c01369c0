#include "tests/fakes/ole/fake_ole.h"

#include "src/microsoft/olewrapper/ole_error.h"

namespace fake_ole {

base::Result<std::unique_ptr<olewrapper::Variant>> FakeOleUtil::CallMethod(
    olewrapper::RawDispatch dispatch, std::string_view name, const olewrapper::Arguments& args) {
  // The caller keeps its reference; the object must still be alive.
  std::shared_ptr<wua_sim::Object> object = world_->Resolve(dispatch.ptr);
  if (!object) {
    return {nullptr, olewrapper::OleError::New(olewrapper::kEPointer, SystemText(olewrapper::kEPointer))};
  }
  return world_->Invoke(object.get(), name, wua_sim::InvokeKind::kMethod, args);
}

}  // namespace fake_ole
