#pragma once
// The olewrapper interfaces with every call written to a CallLog on its way
// through: the capture hands these to the assessment's own code, so that the
// endpoint is read by exactly the calls an assessment makes, in its order.
// Calls on a Dispatch over no object never reach the agent and are not
// recorded.

#include <memory>

#include "src/capture/call_log.h"
#include "src/microsoft/olewrapper/ole.h"
#include "src/microsoft/olewrapper/ole_util.h"

namespace capture {

class RecordingOle final : public olewrapper::Ole {
 public:
  RecordingOle(std::shared_ptr<CallLog> log, std::shared_ptr<olewrapper::Ole> inner)
      : log_(std::move(log)), inner_(std::move(inner)) {}
  base::Error CoInitializeEx() override;
  void CoUninitialize() override { inner_->CoUninitialize(); }

 private:
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<olewrapper::Ole> inner_;
};

class RecordingOleUtil final : public olewrapper::OleUtil {
 public:
  RecordingOleUtil(std::shared_ptr<CallLog> log, std::shared_ptr<olewrapper::OleUtil> inner)
      : log_(std::move(log)), inner_(std::move(inner)) {}
  // Not made by an assessment; passed through unrecorded.
  base::Result<std::unique_ptr<olewrapper::Variant>> CallMethod(olewrapper::RawDispatch dispatch,
                                                                std::string_view name,
                                                                const olewrapper::Arguments& args = {}) override {
    return inner_->CallMethod(dispatch, name, args);
  }
  base::Result<std::unique_ptr<olewrapper::Unknown>> CreateObject(std::string_view prog_id) override;

 private:
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<olewrapper::OleUtil> inner_;
};

}  // namespace capture
