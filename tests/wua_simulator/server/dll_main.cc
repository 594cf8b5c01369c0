// Entry points of the in-process server: class objects for the three
// ProgIDs, the unload check, and the journal lines that show whether any
// object outlived its client's COM.
#include <windows.h>

#include <unknwn.h>

#include "tests/wua_simulator/server/clsids.h"
#include "tests/wua_simulator/server/server.h"

namespace wua_sim_server {
namespace {

// There is one static instance per ProgID, and each creates simulated objects of that ProgID
// through the agent; DllGetClassObject picks the instance by CLSID.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const char* prog_id) : prog_id_(prog_id) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factories are static and never go away.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused, so an outer unknown fails before the agent is touched.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    wua_sim::Agent* agent = Server::Get().agent();
    // A null agent means the scenario could not be read; Server::agent has journaled why and does
    // not retry.
    if (agent == nullptr) return E_FAIL;
    auto object = agent->CreateObject(prog_id_);
    if (!object) return CLASS_E_CLASSNOTAVAILABLE;
    // Wrap hands back one reference of its own and QueryInterface adds the caller's, while the
    // Release below drops only Wrap's, whatever the QueryInterface result.
    IDispatch* com = Server::Get().Wrap(object);
    const HRESULT hr = com->QueryInterface(riid, out);
    com->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // The count goes up for TRUE and down for FALSE, and DllCanUnloadNow refuses while it is above
    // zero.
    Server::Get().Lock(lock != FALSE);
    return S_OK;
  }

 private:
  const char* prog_id_;
};

ClassFactory service_manager_factory(wua_sim::kServiceManagerProgId);
ClassFactory session_factory(wua_sim::kSessionProgId);
ClassFactory update_coll_factory(wua_sim::kUpdateCollProgId);

}  // namespace
}  // namespace wua_sim_server

using wua_sim_server::Server;

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                        void** out) {
  // Each known CLSID maps to one static factory; an unknown CLSID gets CLASS_E_CLASSNOTAVAILABLE
  // and *out is left untouched.
  IClassFactory* factory = nullptr;
  if (IsEqualCLSID(clsid, wua_sim_server::kClsidServiceManager)) {
    factory = &wua_sim_server::service_manager_factory;
  } else if (IsEqualCLSID(clsid, wua_sim_server::kClsidSession)) {
    factory = &wua_sim_server::session_factory;
  } else if (IsEqualCLSID(clsid, wua_sim_server::kClsidUpdateColl)) {
    factory = &wua_sim_server::update_coll_factory;
  }
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  // Unloading is allowed only with no live wrappers and no server locks. Every query is journaled,
  // so the journal shows what was still alive each time COM asked.
  const long live = Server::Get().LiveObjects();
  const long locks = Server::Get().Locks();
  Server::Get().journal().Write({{"ev", "can_unload"}, {"live", live}, {"locks", locks}});
  return live == 0 && locks == 0 ? S_OK : S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Server::Get builds the Server on its first call, and that opens the journal named by
  // WUA_SIM_JOURNAL.
  if (reason == DLL_PROCESS_ATTACH) {
    Server::Get().journal().Write({{"ev", "load"}, {"pid", GetCurrentProcessId()}});
  } else if (reason == DLL_PROCESS_DETACH) {
    // `reserved` is non-null when the process is ending rather than the DLL
    // being unloaded by COM after its client uninitialised.
    Server::Get().journal().Write(
        {{"ev", "unload"},
         {"live", Server::Get().LiveObjects()},
         {"process_exit", reserved != nullptr},
         {"calls", Server::Get().EntryCounts()}});
  }
  // Returns TRUE for every reason, so the load is never refused here.
  return TRUE;
}
