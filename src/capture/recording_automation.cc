/*
 * Wrap puts a heap Proxy into proxies_ under the proxy's own address and hands that address out as
 * the object. Invoke looks the address up, logs the call against the proxy's node, and forwards
 * the call with any proxy arguments swapped back for their inner objects. AddRef and Release keep
 * the proxy's count in step with the inner object's. proxies_, guarded by mutex_, is the shared
 * state, and the lock is never held while the inner automation or the log is called.
 */
#include "src/capture/recording_automation.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace capture {

using olewrapper::Arguments;
using olewrapper::Object;
using olewrapper::RawDispatch;
using olewrapper::Value;

struct RecordingAutomation::Proxy {
  Object inner;       // holds one reference to the inner object for the whole proxy
  uint32_t node = 0;  // of the log
  // Starts at one for the reference Object::Adopt hands out in Wrap. Each later AddRef raises it
  // and each Release lowers it, one for one with the inner object's references.
  uint32_t count = 1;
};

RecordingAutomation::RecordingAutomation(std::shared_ptr<CallLog> log, std::shared_ptr<olewrapper::Automation> inner)
    : log_(std::move(log)), inner_(std::move(inner)) {}

RecordingAutomation::~RecordingAutomation() = default;

base::Error RecordingAutomation::Initialize() {
  base::Error err = inner_->Initialize();
  // The error goes back unchanged; the only effect is a note in the log.
  if (err) log_->Note("COM could not be initialised: " + err.Text());
  return err;
}

base::Result<olewrapper::Object> RecordingAutomation::Create(std::string_view prog_id) {
  base::Result<olewrapper::Object> made = inner_->Create(prog_id);
  const std::string id(prog_id);
  if (!made.ok()) {
    // NoDispatchError tells apart an object that was made but gave no IDispatch from one that was
    // not made at all.
    log_->Note((made.error().Find<olewrapper::NoDispatchError>() ? "the IDispatch interface of " + id + " could not be had: "
                                                                : "the object " + id + " could not be created: ") +
               made.error().Text());
    return made;
  }
  // A successful but null object gets no node and no proxy.
  if (*made) return Wrap(std::move(made).value(), log_->Created(id));
  return made;
}

base::Result<Value> RecordingAutomation::Invoke(RawDispatch object, olewrapper::CallKind kind, std::string_view name,
                                                const Arguments& args) {
  // The caller's reference keeps the proxy alive for the whole call.
  const Proxy* proxy = Find(object);
  // Null references and objects of another automation go straight through without a log entry.
  if (proxy == nullptr) return inner_->Invoke(object, kind, name, args);
  std::vector<Observed> observed;
  observed.reserve(args.size());
  for (const olewrapper::Argument& a : args) observed.push_back(Observe(a));
  // The call is begun before it is made, so a failing call still has an index. The arguments are
  // observed as the caller passed them, so a proxy argument is logged as a held dispatch.
  const uint32_t index = log_->Begin(proxy->node, kind, name, std::move(observed));
  auto value_result = inner_->Invoke(proxy->inner.raw(), kind, name, Unwrapped(args));
  if (!value_result.ok()) {
    const base::Error& err = value_result.error();
    log_->Failed(index, err);
    return err;
  }
  auto value = std::move(value_result).value();
  log_->Succeeded(index, Observe(value));
  if (Object* got = std::get_if<Object>(&value); got != nullptr && *got) {
    // The result's reference moves into the new proxy as its own. The caller gets the proxy, tied
    // to the node the log gives for this call's result.
    value = Wrap(std::move(*got), log_->ResultObject(index));
  }
  return value;
}

uint32_t RecordingAutomation::AddRef(RawDispatch object) {
  RawDispatch target = object;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = proxies_.find(object.ptr); it != proxies_.end()) {
      ++it->second->count;
      target = it->second->inner.raw();
    }
  }
  // This runs outside the lock. The returned count is the inner object's.
  return inner_->AddRef(target);
}

uint32_t RecordingAutomation::Release(RawDispatch object) {
  RawDispatch target = object;
  std::unique_ptr<Proxy> last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = proxies_.find(object.ptr); it != proxies_.end()) {
      target = it->second->inner.raw();
      // The proxy is erased under the lock and its ownership moved into last. The inner Reset and
      // the Proxy's destruction then run after the lock is dropped.
      if (--it->second->count == 0) {
        last = std::move(it->second);
        proxies_.erase(it);
      }
    }
  }
  // The proxy's own reference goes with its last one; the others were given one for one.
  return last ? last->inner.Reset() : inner_->Release(target);
}

Object RecordingAutomation::Wrap(Object inner, uint32_t node) {
  auto proxy = std::make_unique<Proxy>();
  proxy->inner = std::move(inner);
  proxy->node = node;
  const RawDispatch raw{proxy.get()};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    proxies_.emplace(raw.ptr, std::move(proxy));
  }
  return Object::Adopt(*this, raw);
}

const RecordingAutomation::Proxy* RecordingAutomation::Find(RawDispatch raw) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = proxies_.find(raw.ptr);
  // The returned pointer stays usable after the lock is released only while the caller holds a
  // reference to the proxy.
  return it != proxies_.end() ? it->second.get() : nullptr;
}

RawDispatch RecordingAutomation::Inner(RawDispatch raw) const {
  const Proxy* proxy = Find(raw);
  return proxy != nullptr ? proxy->inner.raw() : raw;
}

Arguments RecordingAutomation::Unwrapped(const Arguments& args) const {
  Arguments out;
  out.reserve(args.size());
  for (const olewrapper::Argument& a : args) {
    const auto* raw = std::get_if<RawDispatch>(&a.value());
    // Only RawDispatch arguments are looked up; every other argument is copied as given.
    out.push_back(raw != nullptr ? olewrapper::Argument(Inner(*raw)) : a);
  }
  return out;
}

}  // namespace capture
