#pragma once
// An olewrapper::Automation that writes every call to a CallLog on its way
// to the automation it wraps: the capture hands it to the assessment's own
// code, so that the endpoint is read by exactly the calls an assessment
// makes, in its order.
//
// The objects it hands out are its own proxies, each standing for one object
// of the inner automation and for the node of the log that object is: the
// one Create made, or the object one call's result gave. A proxy counts its
// references and gives its inner object's to the inner automation one for
// one, so the counts the code sees are the inner objects' own; the last
// Release of a proxy ends it. Calls on a null reference never reach the
// agent and are passed on unrecorded.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "src/capture/call_log.h"
#include "src/microsoft/olewrapper/automation.h"

namespace capture {

class RecordingAutomation final : public olewrapper::Automation {
 public:
  RecordingAutomation(std::shared_ptr<CallLog> log, std::shared_ptr<olewrapper::Automation> inner);
  ~RecordingAutomation() override;
  RecordingAutomation(const RecordingAutomation&) = delete;
  RecordingAutomation& operator=(const RecordingAutomation&) = delete;

  base::Error Initialize() override;
  void Uninitialize() override { inner_->Uninitialize(); }
  base::Result<olewrapper::Object> Create(std::string_view prog_id) override;
  base::Result<olewrapper::Value> Invoke(olewrapper::RawDispatch object, olewrapper::CallKind kind,
                                         std::string_view name, const olewrapper::Arguments& args) override;
  uint32_t AddRef(olewrapper::RawDispatch object) override;
  uint32_t Release(olewrapper::RawDispatch object) override;

 private:
  struct Proxy;

  // A proxy over `inner` (which holds an object) for log node `node`.
  olewrapper::Object Wrap(olewrapper::Object inner, uint32_t node);
  // The proxy `raw` is; null for a null reference or one of another automation.
  const Proxy* Find(olewrapper::RawDispatch raw) const;
  // `raw` as the inner automation knows it.
  olewrapper::RawDispatch Inner(olewrapper::RawDispatch raw) const;
  // The arguments with each proxy replaced by its inner object.
  olewrapper::Arguments Unwrapped(const olewrapper::Arguments& args) const;

  std::shared_ptr<CallLog> log_;
  std::shared_ptr<olewrapper::Automation> inner_;
  mutable std::mutex mutex_;
  // The live proxies by address; declared after inner_, so that any left at
  // destruction give up their inner objects while it still exists.
  std::unordered_map<const void*, std::unique_ptr<Proxy>> proxies_;
};

}  // namespace capture
