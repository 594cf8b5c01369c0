/*
 * Runs RecordingAutomation over a fake agent built from a scenario text. The tests then read the
 * CallLog, the fake's live-reference counts and its violations. They check that calls land on the
 * right nodes, that reference counts are the agent's own, that proxies passed as arguments reach
 * the agent unwrapped, that calls on no object are not recorded, and that failures before any call
 * are noted. Each test that reads the log closes it first.
 */
#include "src/capture/recording_automation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/ole_error.h"
#include "tests/fakes/ole/fake_world.h"

namespace capture {
namespace {

using olewrapper::Object;
using olewrapper::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fake agent's world: one registered service and two updates, of which only the first is
// installed. That is why the first hit of an IsInstalled=1 search is titled "Installed one".
constexpr char kScenario[] = R"({
  "registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"],
  "updates": [
    {"id": "11111111-1111-1111-1111-111111111111", "title": "Installed one", "installed": true},
    {"id": "22222222-2222-2222-2222-222222222222", "title": "Missing one"}
  ]
})";

// Gives zero when the error carries no OleError.
uint32_t HResultOf(const base::Error& err) {
  const auto* ole = err.Find<olewrapper::OleError>();
  return ole ? ole->HResult() : 0;
}

// The Observed form the log should hold for a dispatch value: integer 1 for a held object, 0 for
// none.
Observed Dispatch(bool held) {
  Observed o;
  o.vt = kVtDispatch;
  o.integer = held ? 1 : 0;
  return o;
}

// The recorder over a fake agent, COM initialised through it.
class RecordingAutomationTest : public ::testing::Test {
 protected:
  // An ASSERT failure in SetUp skips the test body, so no test runs if the scenario fails to parse
  // or COM fails to initialise through the recorder.
  void SetUp() override {
    auto made = fakes::ole::FakeWorld::FromScenarioText(kScenario);
    ASSERT_FALSE(made.error()) << made.error().Text();
    world_ = made.value();
    log_ = std::make_shared<CallLog>();
    recorder_ = std::make_unique<RecordingAutomation>(log_, world_->NewAutomation());
    ASSERT_FALSE(recorder_->Initialize());
  }

  Object Create(const char* prog_id) {
    base::Result<Object> made = recorder_->Create(prog_id);
    EXPECT_TRUE(made.ok()) << made.error().Text();
    // After a failed Create, the EXPECT has already reported the error and an empty Object is
    // returned.
    return std::move(made).value_or(Object());
  }

  static Object ObjectOf(const Object& parent, base::Result<Value> got) {
    EXPECT_FALSE(got.error()) << got.error().Text();
    // ObjectIn takes the object out of the value under the parent's automation. A value that holds
    // no object gives a null Object, as the no-object test relies on.
    return parent.ObjectIn(std::move(got.value()));
  }

  // The first update of a search for `criterion`.
  Object FirstUpdate(const Object& session, const char* criterion) {
    // Four chained calls, each on the object the previous one returned, so they make log nodes 1
    // to 4 in order.
    Object searcher = ObjectOf(session, session.Call("CreateUpdateSearcher"));
    Object found = ObjectOf(searcher, searcher.Call("Search", {criterion}));
    Object updates = ObjectOf(found, found.Get("Updates"));
    return ObjectOf(updates, updates.Get("Item", {0}));
  }

  std::shared_ptr<fakes::ole::FakeWorld> world_;
  std::shared_ptr<CallLog> log_;
  std::unique_ptr<RecordingAutomation> recorder_;
};

TEST_F(RecordingAutomationTest, EveryCallIsRecordedOnTheObjectItWasMadeOn) {
  {
    Object session = Create("Microsoft.Update.Session");
    Object update = FirstUpdate(session, "IsInstalled=1");
    ASSERT_EQ(olewrapper::TextOf(update.Get("Title").value()), "Installed one");
    // The failing call is recorded too, against node 0, as the sixth call.
    EXPECT_EQ(HResultOf(session.Get("NoSuchMember").error()), olewrapper::kDispEUnknownName);
  }
  log_->Close();

  // The session plus the four objects the chain returned. The Title text and the failed call add
  // no node.
  ASSERT_EQ(log_->nodes().size(), 5u);
  EXPECT_EQ(log_->nodes()[0].prog_id, "Microsoft.Update.Session");
  EXPECT_EQ(log_->nodes()[0].from_call, kNoIndex);
  // The searcher, the search result, the collection and the update: each the object of the call before.
  for (uint32_t node = 1; node < 5; ++node) {
    EXPECT_EQ(log_->nodes()[node].prog_id, "") << node;
    EXPECT_EQ(log_->nodes()[node].from_call, node - 1) << node;
  }

  const std::vector<Call>& calls = log_->calls();
  // The five successful calls of the table below plus the failed NoSuchMember.
  ASSERT_EQ(calls.size(), 6u);
  const struct {
    uint32_t object;
    CallKind kind;
    const char* member;
    std::vector<Observed> args;
    Observed result;
  } expected[] = {
      {0, CallKind::kMethod, "CreateUpdateSearcher", {}, Dispatch(true)},
      {1, CallKind::kMethod, "Search", {Observed::Text("IsInstalled=1")}, Dispatch(true)},
      {2, CallKind::kGet, "Updates", {}, Dispatch(true)},
      {3, CallKind::kGet, "Item", {Observed::Int32(0)}, Dispatch(true)},
      {4, CallKind::kGet, "Title", {}, Observed::Text("Installed one")},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].member);
    EXPECT_EQ(calls[i].object, expected[i].object);
    EXPECT_EQ(calls[i].kind, expected[i].kind);
    EXPECT_EQ(calls[i].member, expected[i].member);
    EXPECT_EQ(calls[i].args, expected[i].args);
    EXPECT_EQ(calls[i].state, Call::State::kOk);
    EXPECT_EQ(calls[i].result, expected[i].result);
  }
  EXPECT_EQ(calls[5].object, 0u);
  EXPECT_EQ(calls[5].member, "NoSuchMember");
  EXPECT_EQ(calls[5].state, Call::State::kFailed);
  // The failure keeps its COM HRESULT in the log.
  EXPECT_TRUE(calls[5].failure.com);
  EXPECT_EQ(calls[5].failure.hresult, olewrapper::kDispEUnknownName);
}

TEST_F(RecordingAutomationTest, ReferenceCountsAreTheAgentsOwn) {
  Object session = Create("Microsoft.Update.Session");
  // Each live proxy reference is one reference on the agent's side.
  EXPECT_EQ(world_->LiveReferences(), 1);
  auto result = session.Call("CreateUpdateSearcher");
  ASSERT_FALSE(result.error());
  EXPECT_EQ(world_->LiveReferences(), 2) << "the result holds the searcher";
  Object searcher = std::get<Object>(result.value());  // a copy of the proxy: one more reference
  EXPECT_EQ(world_->LiveReferences(), 3);
  Object again = searcher;
  // The copy in again raised the searcher to three references. Releasing it reports two, the
  // result's and searcher's, which is the agent object's own count and not the world total.
  EXPECT_EQ(again.Reset(), 2u) << "the count the agent's object reports";
  result.value() = Value();
  // Clearing the result drops its reference to the searcher.
  EXPECT_EQ(world_->LiveReferences(), 2);
  EXPECT_FALSE(searcher.Get("Online").error()) << "the copy outlives the result";
  // The last reference ends the proxy, and the proxy's inner reference goes with it, so the
  // agent's object reports zero.
  EXPECT_EQ(searcher.Reset(), 0u);
  EXPECT_EQ(session.Reset(), 0u);
  EXPECT_EQ(world_->LiveReferences(), 0);
  recorder_->Uninitialize();
  // No reference was still live when COM was uninitialised, and the fake saw no misuse.
  EXPECT_THAT(world_->LiveAtUninitialize(), ElementsAre(0));
  EXPECT_THAT(world_->Violations(), IsEmpty());
}

TEST_F(RecordingAutomationTest, ObjectsPassedAsArgumentsReachTheAgentAsItsOwn) {
  {
    Object session = Create("Microsoft.Update.Session");
    Object update = FirstUpdate(session, "IsInstalled=0");
    Object coll = Create("Microsoft.Update.UpdateColl");
    // update.raw() is the proxy's address. The recorder swaps it for the agent's object, and the
    // Count of one below shows the agent's collection took it.
    ASSERT_FALSE(coll.Call("Add", {update.raw()}).error());
    auto count = coll.Get("Count");
    ASSERT_FALSE(count.error());
    EXPECT_EQ(count.value(), Value(int32_t{1}));
    Object installer = ObjectOf(session, session.Call("CreateUpdateInstaller"));
    ASSERT_FALSE(installer.Put("Updates", {coll.raw()}).error());
  }
  // This runs only after every object in the scope is released.
  recorder_->Uninitialize();
  EXPECT_THAT(world_->Violations(), IsEmpty());
  log_->Close();
  const Call* add = nullptr;
  for (const Call& c : log_->calls()) {
    if (c.member == "Add") add = &c;
  }
  ASSERT_NE(add, nullptr);
  // The log keeps the argument as the caller passed it: a held dispatch.
  EXPECT_EQ(add->args, std::vector<Observed>{Dispatch(true)});
}

TEST_F(RecordingAutomationTest, CallsOnNoObjectFailAsTheAgentsAndAreNotRecorded) {
  Object session = Create("Microsoft.Update.Session");
  // A default Object, one taken from a value holding no object, and one taken from a value holding
  // a null object: all three are null.
  const Object none[] = {Object(*recorder_), session.ObjectIn(Value(int32_t{5})),
                         session.ObjectIn(Value(Object(*recorder_)))};
  for (const Object& object : none) {
    EXPECT_FALSE(object);
    // Each call reaches the inner automation unchanged, which fails it with kEPointer.
    EXPECT_EQ(HResultOf(object.Get("Count").error()), olewrapper::kEPointer);
  }
  log_->Close();
  // None of the three calls reached the log. Create made a node, not a call.
  EXPECT_THAT(log_->calls(), IsEmpty());
}

TEST(RecordingAutomationNotesTest, FailuresBeforeAnyCallAreNoted) {
  const struct {
    const char* what;
    std::function<void(fakes::ole::FakeWorld&)> fail;
    const char* note;
  } cases[] = {
      {"creation",
       [](fakes::ole::FakeWorld& w) { w.FailCreateObject("Microsoft.Update.Session", fakes::ole::kRegdbEClassNotReg); },
       "the object Microsoft.Update.Session could not be created: "},
      {"interface", [](fakes::ole::FakeWorld& w) { w.FailQueryInterface("UpdateSession", fakes::ole::kENoInterface); },
       "the IDispatch interface of Microsoft.Update.Session could not be had: "},
  };
  // Each case gets a fresh world, log and recorder, so one case's failure does not carry into the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = fakes::ole::FakeWorld::FromScenarioText(kScenario).value();
    c.fail(*world);
    auto log = std::make_shared<CallLog>();
    RecordingAutomation recorder(log, world->NewAutomation());
    ASSERT_FALSE(recorder.Initialize());
    const base::Error made = recorder.Create("Microsoft.Update.Session").error();
    ASSERT_TRUE(made);
    log->Close();
    // The note is the fixed text followed by the error's own text, and no node is made for the
    // object that failed.
    EXPECT_THAT(log->notes(), ElementsAre(c.note + made.Text()));
    EXPECT_THAT(log->nodes(), IsEmpty());
    // A failed creation leaves no reference held on the agent.
    EXPECT_EQ(world->LiveReferences(), 0);
  }

  auto world = fakes::ole::FakeWorld::FromScenarioText(kScenario).value();
  // Here the failure comes at initialisation, before any Create.
  world->FailCoInitialize(fakes::ole::kRpcEWrongThread);
  auto log = std::make_shared<CallLog>();
  RecordingAutomation recorder(log, world->NewAutomation());
  const base::Error err = recorder.Initialize();
  ASSERT_TRUE(err);
  // The fake's HRESULT survives the recorder's Initialize unchanged.
  EXPECT_EQ(HResultOf(err), fakes::ole::kRpcEWrongThread);
  log->Close();
  EXPECT_THAT(log->notes(), ElementsAre("COM could not be initialised: " + err.Text()));
}

}  // namespace
}  // namespace capture
