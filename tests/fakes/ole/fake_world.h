#pragma once
// A substitute for COM in unit tests: serves simulated automation objects
// (tests/wua_simulator/model) through olewrapper::Automation, counts the
// references the code under test holds, and records what COM would not
// forgive: calls without COM initialised or from another thread, calls on
// released objects, references still alive when COM is uninitialised,
// unbalanced CoUninitialize.
//
//   auto world = fakes::ole::FakeWorld::FromScenarioText(R"({"updates": [...]})").value;
//   auto automation = world->NewAutomation();   // olewrapper::Automation
//   ... run the code under test ...
//   EXPECT_EQ(world->LiveReferences(), 0);
//   EXPECT_THAT(world->Violations(), IsEmpty());

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/base/error.h"
#include "src/microsoft/olewrapper/argument.h"
#include "src/microsoft/olewrapper/automation.h"
#include "tests/wua_simulator/model/agent.h"
#include "tests/wua_simulator/model/object.h"

namespace fakes::ole {

inline constexpr uint32_t kCoENotInitialized = 0x800401F0;
inline constexpr uint32_t kRpcEWrongThread = 0x8001010E;
inline constexpr uint32_t kRegdbEClassNotReg = 0x80040154;
inline constexpr uint32_t kCoEClassString = 0x800401F3;
inline constexpr uint32_t kENoInterface = 0x80004002;

// The text the fake gives a failure, standing in for the system message.
std::string SystemText(uint32_t hresult);

class FakeWorld : public std::enable_shared_from_this<FakeWorld> {
 public:
  using Factory = std::function<std::shared_ptr<wua_sim::Object>(wua_sim::Context&)>;

  // An empty world: no ProgID is registered.
  static std::shared_ptr<FakeWorld> Create();
  // The simulated update agent of the scenario under its three ProgIDs.
  static std::shared_ptr<FakeWorld> FromScenario(wua_sim::Scenario scenario);
  static base::Result<std::shared_ptr<FakeWorld>> FromScenarioText(const std::string& json);

  // Serves objects made by `factory` under `prog_id` (case ignored).
  void Register(const std::string& prog_id, Factory factory);
  std::shared_ptr<wua_sim::Context> context() const { return context_; }

  // A new handle onto this world, as the code under test receives it.
  std::unique_ptr<olewrapper::Automation> NewAutomation();

  // Fault injection below the object model.
  void FailCoInitialize(uint32_t hresult, int times = -1);
  void FailCreateObject(const std::string& prog_id, uint32_t hresult);
  void FailQueryInterface(const std::string& class_name, uint32_t hresult);

  // References handed out through the interfaces and not yet given up.
  int LiveReferences() const;
  // Live references per object class, for messages.
  std::map<std::string, int> LiveByClass() const;
  // The live references at each CoUninitialize that ended a thread's COM.
  std::vector<int> LiveAtUninitialize() const;
  // COM initialisations of the calling thread that are still in force.
  int InitDepth() const;
  std::vector<std::string> Violations() const;
  // The journal events (calls, creations, destructions, uninitialisations).
  std::vector<nlohmann::json> Events() const;
  // "Class.Member" of every call, in order, for asserting call sequences.
  std::vector<std::string> CallNames() const;

  // Used by the fake automation, whose Objects the results hold.
  uint32_t AddRef(wua_sim::Object* object);
  uint32_t Release(wua_sim::Object* object);
  base::Result<olewrapper::Value> Invoke(wua_sim::Object* object, std::string_view name, wua_sim::InvokeKind kind,
                                         const olewrapper::Arguments& args, olewrapper::Automation& automation);
  base::Error CoInitializeEx();
  void CoUninitialize();
  base::Result<olewrapper::Object> Create(std::string_view prog_id, olewrapper::Automation& automation);

 private:
  FakeWorld();
  struct Entry {
    std::shared_ptr<wua_sim::Object> object;
    int refs = 0;
    std::thread::id apartment;
  };
  void Violation(std::string text);
  base::Error CheckCall(const std::string& what);
  std::shared_ptr<wua_sim::Object> Resolve(void* raw);
  std::optional<uint32_t> QueryInterfaceFault(const std::string& class_name) const;
  // `value` with its object, if any, as a counted Object of `automation`.
  olewrapper::Value WrapValue(const wua_sim::Value& value, olewrapper::Automation& automation);

  std::shared_ptr<wua_sim::Context> context_;
  std::shared_ptr<wua_sim::Agent> agent_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Factory>> factories_;
  std::map<wua_sim::Object*, Entry> live_;
  std::map<std::thread::id, int> init_depth_;
  std::vector<int> live_at_uninitialize_;
  std::vector<std::string> violations_;
  uint32_t co_init_failure_ = 0;
  int co_init_failures_left_ = 0;
  std::map<std::string, uint32_t> create_failures_;
  std::map<std::string, uint32_t> query_failures_;
};

}  // namespace fakes::ole
