/*
 * Drives FakeWorld through the olewrapper::Automation handles that the code under test would
 * receive. A fixture builds a world from a JSON scenario and initialises COM on the test thread.
 * Its helpers create a session and a searcher and run searches, reading back update titles. The
 * tests check search criteria against the scenario's updates, that each holder of an Object counts
 * its own reference, refused QueryInterface, references alive at uninitialise, initialisation
 * depth, cross-thread calls, raw dispatch pointers passed as arguments, and faults injected
 * through a scenario's "faults" table.
 */
#include "tests/fakes/ole/fake_world.h"

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/ole_error.h"

namespace fakes::ole {
namespace {

using olewrapper::Object;
using olewrapper::OleError;
using olewrapper::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Three updates: one installed, then two missing ones, the first of which has its licence not yet
// accepted. The tests depend on this order: searches list the titles as they appear here, and Item
// 0 of an IsInstalled=0 search is "Missing one".
constexpr char kScenario[] = R"({
  "registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"],
  "updates": [
    {"id": "11111111-1111-1111-1111-111111111111", "title": "Installed one", "installed": true,
     "kb": ["5034441", "5034442"]},
    {"id": "22222222-2222-2222-2222-222222222222", "title": "Missing one", "kb": ["5035000"],
     "eula_accepted": false},
    {"id": "33333333-3333-3333-3333-333333333333", "title": "Missing two"}
  ],
  "history": [
    {"update_id": "11111111-1111-1111-1111-111111111111", "title": "Installed one",
     "date": "2024-01-09T18:00:00Z", "result_code": 2}
  ]
})";

// The fault-table test expects a successful call to give 0 here, so 0 stands both for success and
// for an error that carries no OleError.
uint32_t HResultOf(const base::Error& err) {
  const auto* ole = err.Find<OleError>();
  return ole ? ole->HResult() : 0;
}

// A world with COM initialised and a session and a searcher at hand.
class FakeWorldTest : public ::testing::Test {
 protected:
  // A bad scenario or a failed Initialize ends the test before its body runs, so every fixture
  // test starts with COM initialised on the test thread.
  void SetUp() override {
    auto made = FakeWorld::FromScenarioText(kScenario);
    ASSERT_FALSE(made.error()) << made.error().Text();
    world_ = made.value();
    com_ = world_->NewAutomation();
    ASSERT_FALSE(com_->Initialize());
  }

  // EXPECT rather than ASSERT, because the helper must return a value. On failure it hands back an
  // empty Object, so the test still fails later, at its first call on that Object.
  Object Create(const char* prog_id) {
    base::Result<Object> made = com_->Create(prog_id);
    EXPECT_TRUE(made.ok()) << made.error().Text();
    return std::move(made).value_or(Object());
  }

  // Moves the call result's object into an Object that is tied to the parent's automation. The
  // reference passes over instead of being counted twice.
  static Object ObjectOf(const Object& parent, base::Result<Value> got) {
    EXPECT_FALSE(got.error()) << got.error().Text();
    return parent.ObjectIn(std::move(got.value()));
  }

  // The session is released when this helper returns. The searcher is counted on its own and stays
  // usable, as EveryHolderCountsItsOwnReference shows.
  Object Searcher() {
    Object session = Create("Microsoft.Update.Session");
    return ObjectOf(session, session.Call("CreateUpdateSearcher"));
  }

  // Titles of the updates a search finds.
  std::vector<std::string> Search(const std::string& criterion, base::Error* error = nullptr) {
    Object searcher = Searcher();
    auto result = searcher.Call("Search", {criterion});
    // The error is copied out before the early return, so a caller can inspect the HResult of a
    // refused search. The titles are then empty.
    if (error) *error = result.error();
    if (result.error()) return {};
    Object found = searcher.ObjectIn(std::move(result.value()));
    Object collection = ObjectOf(found, found.Get("Updates"));
    std::vector<std::string> titles;
    // std::get throws if Count comes back as anything other than int32_t, which fails the test.
    const int32_t count = std::get<int32_t>(collection.Get("Count").value());
    for (int32_t i = 0; i < count; ++i) {
      // Each item is released at the end of its iteration, and found and collection are released
      // at return. A whole search therefore leaves LiveReferences at 0.
      Object item = ObjectOf(collection, collection.Get("Item", {i}));
      titles.push_back(olewrapper::TextOf(item.Get("Title").value()));
    }
    return titles;
  }

  std::shared_ptr<FakeWorld> world_;
  std::unique_ptr<olewrapper::Automation> com_;
};

TEST_F(FakeWorldTest, SearchCriteriaSelectInstalledMissingOrOneUpdate) {
  EXPECT_THAT(Search("IsInstalled=1"), ElementsAre("Installed one"));
  EXPECT_THAT(Search("IsInstalled=0"), ElementsAre("Missing one", "Missing two"));
  EXPECT_THAT(Search("IsInstalled=0 and UpdateID='33333333-3333-3333-3333-333333333333'"),
              ElementsAre("Missing two"));
  base::Error err;
  // An "or" criterion is refused by the simulated searcher with DISP_E_EXCEPTION, and its
  // exception info carries the searcher's own SCode. The refusal still leaves no reference alive.
  EXPECT_THAT(Search("IsInstalled=0 or IsHidden=1", &err), IsEmpty());
  EXPECT_EQ(HResultOf(err), olewrapper::kDispEException);
  EXPECT_EQ(err.Find<olewrapper::ExcepInfoError>()->SCode(), 0x80240032u);
  EXPECT_EQ(world_->LiveReferences(), 0);
}

// Traces the count step by step: create gives 1, the call result holding the searcher gives 2, a
// copy gives 3, clearing the result gives 2, a move keeps 2, and resetting the moved handle and
// then the session gives 1 and then 0.
TEST_F(FakeWorldTest, EveryHolderCountsItsOwnReference) {
  Object session = Create("Microsoft.Update.Session");
  ASSERT_EQ(world_->LiveReferences(), 1);
  auto result = session.Call("CreateUpdateSearcher");
  ASSERT_FALSE(result.error());
  EXPECT_EQ(world_->LiveReferences(), 2) << "the result holds the searcher";
  Object searcher = std::get<Object>(result.value());  // a copy: one more reference
  EXPECT_EQ(world_->LiveReferences(), 3);
  result.value() = Value();  // the result lets go; the copy still works
  EXPECT_EQ(world_->LiveReferences(), 2);
  EXPECT_FALSE(searcher.Get("Online").error());
  Object moved = std::move(searcher);  // a move hands the reference over
  EXPECT_EQ(world_->LiveReferences(), 2);
  // A moved-from Object is empty, so calls on it fail with E_POINTER before reaching the world.
  EXPECT_EQ(HResultOf(searcher.Get("Online").error()), olewrapper::kEPointer) << "the moved-from handle holds nothing";
  EXPECT_EQ(moved.Reset(), 0u);
  EXPECT_EQ(world_->LiveReferences(), 1);
  session.Reset();
  EXPECT_EQ(world_->LiveReferences(), 0);
  EXPECT_THAT(world_->Violations(), IsEmpty());
}

// The QueryInterface fault is keyed by the object's class name, not by its ProgID. The object is
// made and then refused, which yields a NoDispatchError carrying E_NOINTERFACE. An unknown ProgID
// fails before any object exists, so it carries no NoDispatchError.
TEST_F(FakeWorldTest, RefusedQueryInterfaceIsToldApartAndLeavesNothingAlive) {
  world_->FailQueryInterface("UpdateServiceManager", kENoInterface);
  const base::Error made = com_->Create("Microsoft.Update.ServiceManager").error();
  EXPECT_NE(made.Find<olewrapper::NoDispatchError>(), nullptr);
  EXPECT_EQ(HResultOf(made), kENoInterface);
  const base::Error missing = com_->Create("Microsoft.Update.Nothing").error();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Find<olewrapper::NoDispatchError>(), nullptr) << "no object was made at all";
  EXPECT_EQ(world_->LiveReferences(), 0);
}

// One reference is still held when COM ends. It is recorded in LiveAtUninitialize and as a
// violation, and it stays counted under its class afterwards.
TEST_F(FakeWorldTest, ReferenceAliveAtUninitializeIsReported) {
  Object kept = Create("Microsoft.Update.ServiceManager");
  com_->Uninitialize();
  EXPECT_THAT(world_->LiveAtUninitialize(), ElementsAre(1));
  EXPECT_THAT(world_->Violations(), ElementsAre("1 references alive at CoUninitialize"));
  EXPECT_EQ(world_->LiveByClass()["UpdateServiceManager"], 1);
  // A call after uninitialising is refused, as COM would.
  EXPECT_EQ(HResultOf(kept.Put("ClientApplicationID", {"x"}).error()), kCoENotInitialized);
}

// The second Initialize reports S_FALSE (HResult 1) as an error and leaves InitDepth at 1, so a
// single Uninitialize brings the depth to 0. The next Uninitialize has nothing to match and is
// recorded as a violation.
TEST_F(FakeWorldTest, SecondInitialisationIsSFalseAndUninitialiseBalances) {
  const base::Error again = com_->Initialize();
  EXPECT_EQ(HResultOf(again), 1u);
  EXPECT_EQ(world_->InitDepth(), 1);
  com_->Uninitialize();
  EXPECT_EQ(world_->InitDepth(), 0);
  com_->Uninitialize();
  EXPECT_THAT(world_->Violations(), ElementsAre("CoUninitialize without a matching CoInitializeEx"));
}

// The manager belongs to the test thread. The other thread initialises COM itself, so the refusal
// is RPC_E_WRONG_THREAD rather than CO_E_NOTINITIALIZED. `err` is captured by reference and read
// only after join.
TEST_F(FakeWorldTest, CallFromAnotherThreadIsRefused) {
  Object manager = Create("Microsoft.Update.ServiceManager");
  base::Error err;
  std::thread([&] {
    auto other = world_->NewAutomation();
    EXPECT_FALSE(other->Initialize());
    err = manager.Put("ClientApplicationID", {"x"}).error();
    other->Uninitialize();
  }).join();
  EXPECT_EQ(HResultOf(err), kRpcEWrongThread);
  EXPECT_THAT(world_->Violations(), ElementsAre(HasSubstr("from a thread other than the object's")));
}

// Raw dispatch pointers of other Objects go in as arguments and must reach the model as the same
// update and collection. Install is first refused because "Missing one" has its licence
// unaccepted. After AcceptEula the install succeeds with HResult 0, and a fresh search lists the
// update as installed.
TEST_F(FakeWorldTest, RawDispatchArgumentsReachTheObjectModel) {
  Object searcher = Searcher();
  Object found = ObjectOf(searcher, searcher.Call("Search", {"IsInstalled=0"}));
  Object updates = ObjectOf(found, found.Get("Updates"));
  Object update = ObjectOf(updates, updates.Get("Item", {0}));
  Object coll = Create("Microsoft.Update.UpdateColl");
  ASSERT_FALSE(coll.Call("Add", {update.raw()}).error());
  Object session = Create("Microsoft.Update.Session");
  Object installer = ObjectOf(session, session.Call("CreateUpdateInstaller"));
  ASSERT_FALSE(installer.Put("Updates", {coll.raw()}).error());
  // The first missing update has its licence not yet accepted.
  auto refused = installer.Call("Install");
  EXPECT_EQ(refused.error().Find<olewrapper::ExcepInfoError>()->SCode(), 0x80240023u);
  ASSERT_FALSE(update.Call("AcceptEula").error());
  auto installed = installer.Call("Install");
  ASSERT_FALSE(installed.error()) << installed.error().Text();
  Object outcome = installer.ObjectIn(std::move(installed.value()));
  EXPECT_EQ(olewrapper::PayloadOf(outcome.Get("HResult").value()), 0);
  EXPECT_THAT(Search("IsInstalled=1"), ElementsAre("Installed one", "Missing one"));
}

// One fault entry, spliced into the "faults" array of a scenario, together with the outcome
// GetTotalHistoryCount should then have.
struct FaultCase {
  const char* name;
  const char* fault;
  uint32_t hresult;       // 0: the call succeeds
  const char* text;       // expected in the error text
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// The inner block releases every Object before Uninitialize, so LiveAtUninitialize must read [0].
// A leak caused by the faulted path would show up there.
TEST_P(FaultTest, InjectedFaultReplacesTheMember) {
  const FaultCase& c = GetParam();
  // For example, the HResult case yields {"registered_services": ["s"], "faults": [{"object":
  // "UpdateSearcher", ...}]}.
  const std::string scenario =
      std::string(R"({"registered_services": ["s"], "faults": [)") + c.fault + "]}";
  auto world = FakeWorld::FromScenarioText(scenario);
  ASSERT_FALSE(world.error()) << world.error().Text();
  auto com = world.value()->NewAutomation();
  ASSERT_FALSE(com->Initialize());
  {
    Object session = com->Create("Microsoft.Update.Session").value();
    Object searcher = session.ObjectIn(session.Call("CreateUpdateSearcher").value());
    auto result = searcher.Call("GetTotalHistoryCount");
    if (c.hresult == 0) {
      ASSERT_FALSE(result.error()) << result.error().Text();
      // The WrongType case makes the member answer an I2, so the test checks for int16_t instead
      // of the member's usual type.
      EXPECT_TRUE(std::holds_alternative<int16_t>(result.value()));
    } else {
      EXPECT_EQ(HResultOf(result.error()), c.hresult);
      EXPECT_THAT(result.error().Text(), HasSubstr(c.text));
    }
  }
  com->Uninitialize();
  EXPECT_THAT(world.value()->LiveAtUninitialize(), ElementsAre(0));
}

// An HResult fault without a system message is reported as "unknown COM error" followed by its
// code. The ExcepInfo case names the member in lower case and omits the object, yet it still hits
// the searcher's call. Its text joins the DISP_E_EXCEPTION message with the description.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"HResult", R"({"object": "UpdateSearcher", "member": "GetTotalHistoryCount", "hresult": "0x80240024"})",
                  0x80240024, "unknown COM error 0x80240024"},
        FaultCase{"ExcepInfo",
                  R"({"member": "gettotalhistorycount", "excepinfo": {"description": "history store corrupt", "scode": "0x8024000F"}})",
                  olewrapper::kDispEException, "Exception occurred. (history store corrupt)"},
        FaultCase{"WrongType", R"({"member": "GetTotalHistoryCount", "value": {"type": "I2", "value": 3}})", 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The UpdateSession fault never fires, because only the searcher's GetTotalHistoryCount is called.
// The searcher fault passes the first call (skip 1), fails the next two (times 2) and then lets
// calls through, giving 0, fail, fail, 0. An hresult may be written as a number or as a hex
// string.
TEST(FaultTableTest, FaultsOnOtherClassesAndSkipAndTimesCount) {
  auto world = FakeWorld::FromScenarioText(R"({"faults": [
      {"object": "UpdateSession", "member": "GetTotalHistoryCount", "hresult": 5},
      {"object": "UpdateSearcher", "member": "GetTotalHistoryCount", "skip": 1, "times": 2, "hresult": "0x80004005"}]})");
  ASSERT_FALSE(world.error());
  auto com = world.value()->NewAutomation();
  ASSERT_FALSE(com->Initialize());
  Object session = com->Create("Microsoft.Update.Session").value();
  Object searcher = session.ObjectIn(session.Call("CreateUpdateSearcher").value());
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(HResultOf(searcher.Call("GetTotalHistoryCount").error()));
  EXPECT_THAT(seen, ElementsAre(0u, 0x80004005u, 0x80004005u, 0u));
}

// A 0.3 s block must delay the call by at least 300 ms. With no hresult given, the member then
// runs normally.
TEST(FaultTableTest, BlockingFaultDelaysTheCall) {
  auto world = FakeWorld::FromScenarioText(
      R"({"faults": [{"object": "UpdateSession", "member": "CreateUpdateSearcher", "block_seconds": 0.3}]})");
  ASSERT_FALSE(world.error());
  auto com = world.value()->NewAutomation();
  ASSERT_FALSE(com->Initialize());
  Object session = com->Create("Microsoft.Update.Session").value();
  const auto start = std::chrono::steady_clock::now();
  auto searcher = session.Call("CreateUpdateSearcher");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_FALSE(searcher.error()) << "a fault with only a delay lets the member run";
}

// An empty scenario still registers the ProgIDs used here, including the versioned
// "Microsoft.Update.Session.1". Create before Initialize gives CO_E_NOTINITIALIZED, an unknown
// ProgID gives CO_E_CLASSSTRING, and FailCreateObject overrides creation for its ProgID. An
// unknown member gives DISP_E_UNKNOWNNAME without exception info, yet it is still journalled as
// the last event.
TEST(FakeWorldPlainTest, UnknownProgIdMemberAndMissingInitialisation) {
  auto world = FakeWorld::FromScenario({});
  auto com = world->NewAutomation();
  EXPECT_EQ(HResultOf(com->Create("Microsoft.Update.Session").error()), kCoENotInitialized);
  ASSERT_FALSE(com->Initialize());
  EXPECT_EQ(HResultOf(com->Create("Microsoft.Update.Nothing").error()), kCoEClassString);
  world->FailCreateObject("Microsoft.Update.ServiceManager", kRegdbEClassNotReg);
  EXPECT_EQ(HResultOf(com->Create("Microsoft.Update.ServiceManager").error()), kRegdbEClassNotReg);
  Object session = com->Create("Microsoft.Update.Session.1").value();
  const base::Error unknown = session.Get("NoSuchMember").error();
  EXPECT_EQ(HResultOf(unknown), olewrapper::kDispEUnknownName);
  EXPECT_EQ(unknown.Find<olewrapper::ExcepInfoError>(), nullptr) << "a failed lookup has no exception information";
  EXPECT_EQ(world->Events().back()["name"], "NoSuchMember");
  EXPECT_EQ(HResultOf(session.Call("UserLocale").error()), 0x80020003u) << "a property is no method";
}

}  // namespace
}  // namespace fakes::ole
