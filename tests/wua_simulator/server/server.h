#pragma once
// The process-wide state of the in-process server: the simulated agent (built
// on first use from the scenario named by WUA_SIM_SCENARIO, else the default
// scenario), the journal (WUA_SIM_JOURNAL) and the live COM objects.

#include <map>
#include <memory>
#include <mutex>

#include <windows.h>

#include <oaidl.h>

#include <nlohmann/json.hpp>

#include "tests/wua_simulator/model/agent.h"

namespace wua_sim_server {

class DispatchObject;

class Server {
 public:
  // Never destroyed: it must outlive every object, even at process exit.
  static Server& Get();

  wua_sim::Journal& journal() { return *journal_; }
  // Null (and the reason journaled) when the scenario cannot be read.
  wua_sim::Agent* agent();

  // A COM object for `object` with one new reference: the object's existing
  // one when it is alive, so that identity holds.
  IDispatch* Wrap(const std::shared_ptr<wua_sim::Object>& object);
  // The simulated object behind one of our COM objects; null for foreign ones.
  std::shared_ptr<wua_sim::Object> Unwrap(IDispatch* dispatch);
  void Destroyed(DispatchObject* object);

  // Keeps the call counts of the scenario's class faults in the process
  // environment, so that `skip` and `times` count the calls of the whole
  // process: COM unloads the DLL whenever its client's COM ends, and the next
  // load reads the scenario afresh. Called after every call.
  void KeepFaultCounts();

  // The calls that entered the COM objects through their IUnknown and
  // IDispatch members since the DLL was loaded (the server's own AddRef of a
  // live object it hands out again is not one); the `unload` event holds them.
  enum class Entry { kQueryInterface, kAddRef, kRelease, kGetIDsOfNames, kInvoke, kEntries };
  void Count(Entry entry) { InterlockedIncrement(&entries_[static_cast<int>(entry)]); }
  nlohmann::json EntryCounts() const;

  long LiveObjects();
  void Lock(bool lock) { InterlockedAdd(&locks_, lock ? 1 : -1); }
  long Locks() const { return locks_; }

 private:
  Server();

  std::shared_ptr<wua_sim::Journal> journal_;
  void RestoreFaultCounts();

  std::unique_ptr<wua_sim::Agent> agent_;
  bool agent_failed_ = false;
  uint64_t kept_fault_counts_ = 0;
  std::mutex mutex_;
  std::map<wua_sim::Object*, DispatchObject*> objects_;
  volatile long locks_ = 0;
  volatile long entries_[static_cast<int>(Entry::kEntries)] = {};
};

}  // namespace wua_sim_server
