/*
 * Holds the process-wide server state behind one singleton: the journal, the agent built on first
 * use, and a map from simulated objects to their COM wrappers. Wrap, Unwrap and Destroyed keep
 * that map in step with the wrappers' lifetimes and journal each creation and destruction. Fault
 * call counts survive DLL reloads: they are written to a per-process environment variable and read
 * back when the agent is rebuilt. mutex_ guards the agent, the map and the kept marker, while the
 * entry and lock counters use interlocked operations.
 */
#include "tests/wua_simulator/server/server.h"

#include <cstdlib>

#include "tests/wua_simulator/server/dispatch_object.h"

namespace wua_sim_server {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// "<pid>:<count>,<count>,...": the process's own, never a parent's.
constexpr wchar_t kFaultCountsVariable[] = L"WUA_SIM_FAULT_COUNTS";

std::string FaultCountsOfThisProcess() {
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(kFaultCountsVariable, buf, sizeof buf / sizeof buf[0]);
  // Zero means the variable is unset or empty, and n at or above the buffer size means the value
  // did not fit; both give no counts.
  if (n == 0 || n >= sizeof buf / sizeof buf[0]) return "";
  const std::string text(buf, buf + n);
  const std::string pid = std::to_string(GetCurrentProcessId()) + ":";
  // This is a starts-with test: with pid 1234 and the value 1234:3,0,1 it returns 3,0,1, and a
  // value written under another process id returns empty.
  return text.rfind(pid, 0) == 0 ? text.substr(pid.size()) : "";
}

}  // namespace

Server& Server::Get() {
  static Server* server = new Server();
  return *server;
}

Server::Server() : journal_(std::make_shared<wua_sim::Journal>(Env("WUA_SIM_JOURNAL"))) {
  // Nothing in the process reads the events back; the file is the journal.
  journal_->KeepEvents(false);
}

wua_sim::Agent* Server::agent() {
  std::lock_guard<std::mutex> lock(mutex_);
  // agent_failed_ keeps a bad scenario from being read and journaled again on every call.
  if (agent_ || agent_failed_) return agent_.get();
  std::string path = Env("WUA_SIM_SCENARIO");
  if (path.empty()) path = WUA_SIM_DEFAULT_SCENARIO;
  auto scenario = wua_sim::Scenario::FromFile(path);
  if (!scenario.ok()) {
    agent_failed_ = true;
    journal_->Write({{"ev", "scenario_error"}, {"path", path}, {"text", scenario.error().Text()}});
    return nullptr;
  }
  journal_->Write({{"ev", "scenario"}, {"path", path}, {"name", scenario->name}});
  auto context = std::make_shared<wua_sim::Context>(journal_);
  agent_ = std::make_unique<wua_sim::Agent>(std::move(scenario).value(), context);
  // Runs with mutex_ already held, right after the agent is built, so the counts are in place
  // before any object is created.
  RestoreFaultCounts();
  return agent_.get();
}

void Server::RestoreFaultCounts() {
  std::vector<wua_sim::Fault>& faults = agent_->context().faults();
  const std::string counts = FaultCountsOfThisProcess();
  size_t i = 0;
  // Counts are taken in fault order, so 3,0,1, sets seen to 3, 0 and 1 on the first three faults.
  // Extra counts are ignored, and faults past the list keep their value.
  for (size_t pos = 0; pos < counts.size() && i < faults.size(); ++i) {
    size_t end = counts.find(',', pos);
    if (end == std::string::npos) end = counts.size();
    faults[i].seen = std::atoi(counts.substr(pos, end - pos).c_str());
    pos = end + 1;
  }
  // Records the current change marker, so KeepFaultCounts writes again only after the counts
  // change.
  kept_fault_counts_ = agent_->context().fault_counts_changed();
}

void Server::KeepFaultCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!agent_ || agent_->context().fault_counts_changed() == kept_fault_counts_) return;
  kept_fault_counts_ = agent_->context().fault_counts_changed();
  std::string text = std::to_string(GetCurrentProcessId()) + ":";
  for (const wua_sim::Fault& f : agent_->context().faults()) text += std::to_string(f.seen) + ",";
  SetEnvironmentVariableW(kFaultCountsVariable, std::wstring(text.begin(), text.end()).c_str());
}

IDispatch* Server::Wrap(const std::shared_ptr<wua_sim::Object>& object) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = objects_.find(object.get());
  if (it != objects_.end()) {
    // An existing wrapper is reused so that a simulated object has one COM identity; only a new
    // wrapper is journaled as create.
    it->second->Share();
    return it->second;
  }
  auto* com = new DispatchObject(object);
  objects_[object.get()] = com;
  journal_->Write({{"ev", "create"}, {"id", object->id()}, {"class", object->class_name()}});
  return com;
}

std::shared_ptr<wua_sim::Object> Server::Unwrap(IDispatch* dispatch) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This is a linear scan because the map is keyed by simulated object, not by wrapper.
  for (const auto& [object, com] : objects_) {
    if (static_cast<IDispatch*>(com) == dispatch) return com->object();
  }
  return nullptr;
}

void Server::Destroyed(DispatchObject* com) {
  std::shared_ptr<wua_sim::Object> last;  // let go outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  last = com->object();
  objects_.erase(last.get());
  journal_->Write({{"ev", "destroy"}, {"id", last->id()}, {"class", last->class_name()}});
}

nlohmann::json Server::EntryCounts() const {
  return {{"QueryInterface", entries_[static_cast<int>(Entry::kQueryInterface)]},
          {"AddRef", entries_[static_cast<int>(Entry::kAddRef)]},
          {"Release", entries_[static_cast<int>(Entry::kRelease)]},
          {"GetIDsOfNames", entries_[static_cast<int>(Entry::kGetIDsOfNames)]},
          {"Invoke", entries_[static_cast<int>(Entry::kInvoke)]}};
}

long Server::LiveObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<long>(objects_.size());
}

}  // namespace wua_sim_server
