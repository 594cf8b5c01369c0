/*
 * Simulates COM for tests. Objects come from prog-ID factories, by default those of a
 * wua_sim::Agent built from a scenario. The world counts every reference, tracks per-thread
 * initialisation, and records misuse as violation strings instead of crashing. Create and Invoke
 * both require initialisation on the calling thread, and Invoke also needs a live object called
 * from the thread that first referenced it. Each object they return carries a fresh reference.
 * Tests inject failures with the Fail members and inspect LiveReferences, Violations and the
 * journal afterwards; mutex_ guards all mutable state.
 */
#include "tests/fakes/ole/fake_world.h"

#include "common/base/format.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "tests/fakes/ole/fake_automation.h"

namespace fakes::ole {

std::string SystemText(uint32_t hresult) {
  switch (hresult) {
    case 0x00000001: return "Incorrect function.";
    case 0x80004001: return "Not implemented";
    case 0x80004002: return "No such interface supported";
    case 0x80004003: return "Invalid pointer";
    case 0x80004005: return "Unspecified error";
    case 0x80070005: return "Access is denied.";
    case 0x80070057: return "The parameter is incorrect.";
    case 0x80020003: return "Member not found.";
    case 0x80020005: return "Type mismatch.";
    case 0x80020006: return "Unknown name.";
    case 0x80020009: return "Exception occurred.";
    case 0x8002000E: return "Invalid number of parameters.";
    case 0x80040154: return "Class not registered";
    case 0x800401F0: return "CoInitialize has not been called.";
    case 0x800401F3: return "Invalid class string";
    case 0x8001010E: return "The application called an interface that was marshalled for a different thread.";
    // Codes not listed print as eight hex digits: 0x1234 gives "unknown COM error 0x00001234".
    default: return base::Sprintf("unknown COM error 0x%08X", hresult);
  }
}

FakeWorld::FakeWorld() : context_(std::make_shared<wua_sim::Context>(std::make_shared<wua_sim::Journal>())) {}

// The world must be owned by a shared_ptr because NewAutomation uses shared_from_this.
std::shared_ptr<FakeWorld> FakeWorld::Create() { return std::shared_ptr<FakeWorld>(new FakeWorld()); }

std::shared_ptr<FakeWorld> FakeWorld::FromScenario(wua_sim::Scenario scenario) {
  auto world = Create();
  world->agent_ = std::make_shared<wua_sim::Agent>(std::move(scenario), world->context_);
  for (const char* id : {wua_sim::kServiceManagerProgId, wua_sim::kSessionProgId, wua_sim::kUpdateCollProgId}) {
    std::weak_ptr<wua_sim::Agent> agent = world->agent_;
    std::string prog_id = id;
    // Each of the three prog IDs is registered as is and with a ".1" suffix, and both names create
    // the object of the unversioned ID. The factories hold only a weak_ptr to the agent, which
    // stays alive while the world's agent_ holds it.
    world->Register(prog_id, [agent, prog_id](wua_sim::Context&) { return agent.lock()->CreateObject(prog_id); });
    world->Register(prog_id + ".1", [agent, prog_id](wua_sim::Context&) { return agent.lock()->CreateObject(prog_id); });
  }
  return world;
}

base::Result<std::shared_ptr<FakeWorld>> FakeWorld::FromScenarioText(const std::string& json) {
  auto scenario = wua_sim::Scenario::FromText(json);
  // A scenario that fails to parse returns its error, and no world is built.
  if (scenario.error()) return scenario.error();
  return FromScenario(std::move(scenario.value()));
}

void FakeWorld::Register(const std::string& prog_id, Factory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Factories are appended, never replaced; Create keeps the last match, so a later registration
  // of the same ID, in any letter case, wins.
  factories_.emplace_back(prog_id, std::move(factory));
}

std::unique_ptr<olewrapper::Automation> FakeWorld::NewAutomation() {
  return std::make_unique<FakeAutomation>(shared_from_this());
}

void FakeWorld::FailCoInitialize(uint32_t hresult, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  co_init_failure_ = hresult;
  // times counts failing calls: 2 fails the next two CoInitializeEx calls, a negative value fails
  // every call, and 0 fails none.
  co_init_failures_left_ = times;
}

void FakeWorld::FailCreateObject(const std::string& prog_id, uint32_t hresult) {
  std::lock_guard<std::mutex> lock(mutex_);
  create_failures_[prog_id] = hresult;
}

void FakeWorld::FailQueryInterface(const std::string& class_name, uint32_t hresult) {
  std::lock_guard<std::mutex> lock(mutex_);
  query_failures_[class_name] = hresult;
}

std::optional<uint32_t> FakeWorld::QueryInterfaceFault(const std::string& class_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = query_failures_.find(class_name);
  if (it == query_failures_.end()) return std::nullopt;
  return it->second;
}

int FakeWorld::LiveReferences() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& [object, entry] : live_) n += entry.refs;
  return n;
}

std::map<std::string, int> FakeWorld::LiveByClass() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, int> out;
  for (const auto& [object, entry] : live_) out[entry.object->class_name()] += entry.refs;
  return out;
}

std::vector<int> FakeWorld::LiveAtUninitialize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_at_uninitialize_;
}

int FakeWorld::InitDepth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted per calling thread, and only ever 0 or 1, since a repeated CoInitializeEx is not
  // counted.
  auto it = init_depth_.find(std::this_thread::get_id());
  return it == init_depth_.end() ? 0 : it->second;
}

std::vector<std::string> FakeWorld::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

std::vector<nlohmann::json> FakeWorld::Events() const { return context_->journal().Events(); }

std::vector<std::string> FakeWorld::CallNames() const {
  std::vector<std::string> out;
  for (const auto& e : Events()) {
    if (e["ev"] == "call") out.push_back(e["class"].get<std::string>() + "." + e["member"].get<std::string>());
  }
  return out;
}

// Not locked itself: every caller already holds mutex_.
void FakeWorld::Violation(std::string text) { violations_.push_back(std::move(text)); }

uint32_t FakeWorld::AddRef(wua_sim::Object* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = live_[object];
  // The first reference pins the object through shared_from_this, so the object must already be
  // owned by a shared_ptr. It also fixes the object's apartment to the calling thread. If the
  // count drops to 0 and rises again, a new entry, apartment and create event are recorded.
  if (entry.refs++ == 0) {
    entry.object = object->shared_from_this();
    entry.apartment = std::this_thread::get_id();
    context_->journal().Write({{"ev", "create"}, {"id", object->id()}, {"class", object->class_name()}});
  }
  return static_cast<uint32_t>(entry.refs);
}

uint32_t FakeWorld::Release(wua_sim::Object* object) {
  // Declared before the lock guard so it is destroyed after the guard unlocks; the object's
  // destructor therefore runs outside mutex_.
  std::shared_ptr<wua_sim::Object> last;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(object);
  if (it == live_.end()) {
    Violation("Release of an object that holds no reference");
    // An unmatched Release is recorded as a violation, not counted, and reports 0.
    return 0;
  }
  const auto left = static_cast<uint32_t>(--it->second.refs);
  if (left == 0) {
    context_->journal().Write({{"ev", "destroy"}, {"id", object->id()}, {"class", object->class_name()}});
    last = std::move(it->second.object);
    live_.erase(it);
  }
  return left;
}

std::shared_ptr<wua_sim::Object> FakeWorld::Resolve(void* raw) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = live_.find(static_cast<wua_sim::Object*>(raw));
  if (it == live_.end()) {
    // A null pointer resolves to null without a violation.
    if (raw != nullptr) Violation("use of a raw reference to an object that was released");
    return nullptr;
  }
  return it->second.object;
}

base::Error FakeWorld::CheckCall(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = init_depth_.find(std::this_thread::get_id());
  // A thread never initialised and one that has already uninitialised are both treated as not
  // initialised.
  if (it == init_depth_.end() || it->second == 0) {
    Violation(what + " without COM initialised on the calling thread");
    return olewrapper::OleError::New(kCoENotInitialized, SystemText(kCoENotInitialized));
  }
  return {};
}

olewrapper::Value FakeWorld::WrapValue(const wua_sim::Value& v, olewrapper::Automation& automation) {
  using Kind = wua_sim::Value::Kind;
  switch (v.kind) {
    case Kind::kEmpty: return olewrapper::Empty{};
    case Kind::kNull: return olewrapper::Null{};
    case Kind::kI1: return static_cast<int8_t>(v.number);
    case Kind::kI2: return static_cast<int16_t>(v.number);
    case Kind::kI4: return static_cast<int32_t>(v.number);
    case Kind::kI8: return v.number;
    case Kind::kUi1: return static_cast<uint8_t>(v.number);
    case Kind::kUi2: return static_cast<uint16_t>(v.number);
    case Kind::kUi4: return static_cast<uint32_t>(v.number);
    case Kind::kUi8: return static_cast<uint64_t>(v.number);
    case Kind::kR4: return static_cast<float>(v.date);
    case Kind::kR8: return v.date;
    case Kind::kBool: return v.number != 0;
    case Kind::kBstr: return v.text;
    case Kind::kDate: return olewrapper::AutomationDate{v.date};
    case Kind::kDispatch: {
      // A null object becomes an empty Object. Otherwise the AddRef is the reference that Adopt
      // takes over, so each returned object costs the caller one Release.
      if (!v.object) return olewrapper::Object(automation);
      AddRef(v.object.get());
      return olewrapper::Object::Adopt(automation, olewrapper::RawDispatch{v.object.get()});
    }
  }
  return olewrapper::Empty{};
}

base::Result<olewrapper::Value> FakeWorld::Invoke(wua_sim::Object* object, std::string_view name,
                                                  wua_sim::InvokeKind kind, const olewrapper::Arguments& args,
                                                  olewrapper::Automation& automation) {
  const std::string what = object->class_name() + "." + std::string(name);
  // Checked first, so a call on an uninitialised thread fails with the not-initialised error even
  // if the object was released.
  if (auto err = CheckCall(what)) return err;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(object);
    if (it == live_.end()) {
      Violation(what + " on an object that was released");
      return olewrapper::OleError::New(olewrapper::kEPointer, SystemText(olewrapper::kEPointer));
    }
    if (it->second.apartment != std::this_thread::get_id()) {
      Violation(what + " from a thread other than the object's");
      return olewrapper::OleError::New(kRpcEWrongThread, SystemText(kRpcEWrongThread));
    }
  }
  const auto dispid = object->FindMember(name);
  if (!dispid) {
    context_->journal().Write({{"ev", "unknown_name"},
                               {"id", object->id()},
                               {"class", object->class_name()},
                               {"name", std::string(name)}});
    return olewrapper::OleError::New(olewrapper::kDispEUnknownName, SystemText(olewrapper::kDispEUnknownName));
  }
  wua_sim::Args values;
  for (const olewrapper::Argument& a : args) {
    const auto& v = a.value();
    if (auto* s = std::get_if<std::string>(&v)) values.push_back(wua_sim::Value::Bstr(*s));
    else if (auto* i = std::get_if<int32_t>(&v)) values.push_back(wua_sim::Value::I4(*i));
    else if (auto* l = std::get_if<int64_t>(&v)) values.push_back(wua_sim::Value::I8(*l));
    else if (auto* b = std::get_if<bool>(&v)) values.push_back(wua_sim::Value::Bool(*b));
    else values.push_back(wua_sim::Value::Dispatch(Resolve(std::get<olewrapper::RawDispatch>(v).ptr)));
  }
  const wua_sim::Outcome outcome = object->Invoke(*dispid, kind, values);
  if (!outcome.ok()) {
    const wua_sim::ExcepInfo info = outcome.excepinfo.value_or(wua_sim::ExcepInfo{});
    return olewrapper::OleError::FromInvoke(
        outcome.hresult, SystemText(outcome.hresult),
        olewrapper::ExcepInfoError(info.description, info.source, info.wcode, info.scode));
  }
  return WrapValue(outcome.value, automation);
}

base::Error FakeWorld::CoInitializeEx() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (co_init_failures_left_ != 0) {
    // A negative count is never decremented, so the failure repeats forever.
    if (co_init_failures_left_ > 0) --co_init_failures_left_;
    return olewrapper::OleError::New(co_init_failure_, SystemText(co_init_failure_));
  }
  int& depth = init_depth_[std::this_thread::get_id()];
  // A second initialisation reports S_FALSE; like the real wrapper, the fake
  // does not count it, since the caller treats it as a failure.
  if (depth > 0) return olewrapper::OleError::New(olewrapper::kSFalse, SystemText(olewrapper::kSFalse));
  depth = 1;
  return {};
}

void FakeWorld::CoUninitialize() {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] inserts a 0 entry for an unseen thread, which is then reported as unmatched.
  int& depth = init_depth_[std::this_thread::get_id()];
  if (depth == 0) {
    Violation("CoUninitialize without a matching CoInitializeEx");
    return;
  }
  depth = 0;
  int live = 0;
  for (const auto& [object, entry] : live_) {
    if (entry.apartment == std::this_thread::get_id()) live += entry.refs;
  }
  // Counts only references to objects first referenced on this thread. Each uninitialise appends
  // one entry, so LiveAtUninitialize reads as a history.
  live_at_uninitialize_.push_back(live);
  context_->journal().Write({{"ev", "uninitialize"}, {"live", live}});
  if (live > 0) Violation(base::Sprintf("%d references alive at CoUninitialize", live));
}

base::Result<olewrapper::Object> FakeWorld::Create(std::string_view prog_id, olewrapper::Automation& automation) {
  const auto failed = [&](uint32_t hr) { return olewrapper::OleError::New(hr, SystemText(hr)); };
  if (auto err = CheckCall("CreateObject")) return err;
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, hr] : create_failures_) {
      // Injected failures take precedence over factories and match the prog ID ignoring case.
      if (wua_sim::EqualsIgnoringCase(id, std::string(prog_id))) return failed(hr);
    }
    for (const auto& [id, f] : factories_) {
      if (wua_sim::EqualsIgnoringCase(id, std::string(prog_id))) factory = f;
    }
  }
  std::shared_ptr<wua_sim::Object> object = factory ? factory(*context_) : nullptr;
  // An unknown prog ID, or a factory that returns null, fails with the kCoEClassString error.
  if (!object) return failed(kCoEClassString);
  // The creation's IUnknown reference, given up once IDispatch was asked for.
  AddRef(object.get());
  if (auto fault = QueryInterfaceFault(object->class_name())) {
    // Dropping the only reference removes the entry again and journals its destroy event.
    Release(object.get());
    return olewrapper::NoDispatchError::New(failed(*fault));
  }
  AddRef(object.get());
  // The AddRef and Release pair hands over from the creation reference to the IDispatch one. It
  // leaves a count of 1 for Adopt to take over, and the journal sees one create event.
  Release(object.get());
  return olewrapper::Object::Adopt(automation, olewrapper::RawDispatch{object.get()});
}

}  // namespace fakes::ole
