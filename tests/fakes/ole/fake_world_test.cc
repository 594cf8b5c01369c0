#include "tests/fakes/ole/fake_world.h"

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/microsoft/olewrapper/ole_error.h"

namespace fake_ole {
namespace {

using olewrapper::OleError;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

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

uint32_t HResultOf(const base::Error& err) {
  const auto* ole = err.Find<OleError>();
  return ole ? ole->HResult() : 0;
}

// A world with COM initialised and a session and a searcher at hand.
class FakeWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = FakeWorld::FromScenarioText(kScenario);
    ASSERT_FALSE(made.error) << made.error.Text();
    world_ = made.value;
    ole_ = world_->NewOle();
    util_ = world_->NewOleUtil();
    ASSERT_FALSE(ole_->CoInitializeEx());
  }

  std::unique_ptr<olewrapper::Dispatch> Create(const char* prog_id) {
    auto unknown = util_->CreateObject(prog_id);
    EXPECT_FALSE(unknown.error) << unknown.error.Text();
    if (unknown.error) return nullptr;
    auto dispatch = unknown.value->ConvertToIDispatch();
    EXPECT_FALSE(dispatch.error);
    return std::move(dispatch.value);
  }

  std::unique_ptr<olewrapper::Dispatch> Searcher() {
    auto session = Create("Microsoft.Update.Session");
    auto searcher = session->CallMethod("CreateUpdateSearcher");
    EXPECT_FALSE(searcher.error);
    return searcher.value->ToIDispatch();
  }

  // Titles of the updates a search finds.
  std::vector<std::string> Search(const std::string& criterion, base::Error* error = nullptr) {
    auto result = Searcher()->CallMethod("Search", {criterion});
    if (error) *error = result.error;
    if (result.error) return {};
    auto updates = result.value->ToIDispatch()->GetProperty("Updates");
    auto collection = updates.value->ToIDispatch();
    std::vector<std::string> titles;
    const int32_t count = std::get<int32_t>(collection->GetProperty("Count").value->Value());
    for (int32_t i = 0; i < count; ++i) {
      auto item = collection->GetProperty("Item", {i});
      titles.push_back(item.value->ToIDispatch()->GetProperty("Title").value->ToString());
    }
    return titles;
  }

  std::shared_ptr<FakeWorld> world_;
  std::unique_ptr<olewrapper::Ole> ole_;
  std::unique_ptr<olewrapper::OleUtil> util_;
};

TEST_F(FakeWorldTest, SearchCriteriaSelectInstalledMissingOrOneUpdate) {
  EXPECT_THAT(Search("IsInstalled=1"), ElementsAre("Installed one"));
  EXPECT_THAT(Search("IsInstalled=0"), ElementsAre("Missing one", "Missing two"));
  EXPECT_THAT(Search("IsInstalled=0 and UpdateID='33333333-3333-3333-3333-333333333333'"),
              ElementsAre("Missing two"));
  base::Error err;
  EXPECT_THAT(Search("IsInstalled=0 or IsHidden=1", &err), IsEmpty());
  EXPECT_EQ(HResultOf(err), olewrapper::kDispEException);
  EXPECT_EQ(err.Find<olewrapper::ExcepInfoError>()->SCode(), 0x80240032u);
  EXPECT_EQ(world_->LiveReferences(), 0);
}

TEST_F(FakeWorldTest, SharedVariantReferenceIsGivenUpOnceWhicheverGoesFirst) {
  auto session = Create("Microsoft.Update.Session");
  ASSERT_EQ(world_->LiveReferences(), 1);
  for (int order = 0; order < 3; ++order) {
    auto result = session->CallMethod("CreateUpdateSearcher");
    ASSERT_FALSE(result.error);
    auto searcher = result.value->ToIDispatch();
    EXPECT_EQ(world_->LiveReferences(), 2) << order;  // one reference, shared
    if (order == 0) {
      EXPECT_EQ(searcher->Release(), 0);
      EXPECT_EQ(result.value->Value().index(), 0u) << "the Variant must read empty afterwards";
      EXPECT_FALSE(result.value->Clear());
    } else if (order == 1) {
      EXPECT_FALSE(result.value->Clear());
      EXPECT_EQ(world_->LiveReferences(), 1) << "Clear gives the shared reference up";
      EXPECT_EQ(HResultOf(searcher->GetProperty("Online").error), olewrapper::kEPointer);
      EXPECT_EQ(searcher->Release(), 0);
    } else {
      searcher.reset();
      EXPECT_EQ(world_->LiveReferences(), 2) << "the Variant still holds it";
      result.value.reset();
    }
    EXPECT_EQ(world_->LiveReferences(), 1) << order;
  }
  session.reset();
  EXPECT_EQ(world_->LiveReferences(), 0);
  EXPECT_THAT(world_->Violations(), IsEmpty());
}

TEST_F(FakeWorldTest, ReferenceAliveAtUninitializeIsReported) {
  auto kept = Create("Microsoft.Update.ServiceManager");
  ole_->CoUninitialize();
  EXPECT_THAT(world_->LiveAtUninitialize(), ElementsAre(1));
  EXPECT_THAT(world_->Violations(), ElementsAre("1 references alive at CoUninitialize"));
  EXPECT_EQ(world_->LiveByClass()["UpdateServiceManager"], 1);
  // A call after uninitialising is refused, as COM would.
  EXPECT_EQ(HResultOf(kept->PutProperty("ClientApplicationID", {"x"}).error), kCoENotInitialized);
}

TEST_F(FakeWorldTest, SecondInitialisationIsSFalseAndUninitialiseBalances) {
  const base::Error again = ole_->CoInitializeEx();
  EXPECT_EQ(HResultOf(again), 1u);
  EXPECT_EQ(world_->InitDepth(), 1);
  ole_->CoUninitialize();
  EXPECT_EQ(world_->InitDepth(), 0);
  ole_->CoUninitialize();
  EXPECT_THAT(world_->Violations(), ElementsAre("CoUninitialize without a matching CoInitializeEx"));
}

TEST_F(FakeWorldTest, CallFromAnotherThreadIsRefused) {
  auto manager = Create("Microsoft.Update.ServiceManager");
  base::Error err;
  std::thread([&] {
    auto other_ole = world_->NewOle();
    EXPECT_FALSE(other_ole->CoInitializeEx());
    err = manager->PutProperty("ClientApplicationID", {"x"}).error;
    other_ole->CoUninitialize();
  }).join();
  EXPECT_EQ(HResultOf(err), kRpcEWrongThread);
  EXPECT_THAT(world_->Violations(), ElementsAre(HasSubstr("from a thread other than the object's")));
}

TEST_F(FakeWorldTest, RawDispatchArgumentsReachTheObjectModel) {
  auto search = Searcher()->CallMethod("Search", {"IsInstalled=0"});
  auto updates = search.value->ToIDispatch()->GetProperty("Updates").value->ToIDispatch();
  auto update = updates->GetProperty("Item", {0}).value->ToIDispatch();
  auto coll = Create("Microsoft.Update.UpdateColl");
  ASSERT_FALSE(coll->CallMethod("Add", {update->GetDispatch()}).error);
  auto session = Create("Microsoft.Update.Session");
  auto installer = session->CallMethod("CreateUpdateInstaller").value->ToIDispatch();
  ASSERT_FALSE(installer->PutProperty("Updates", {coll->GetDispatch()}).error);
  // The first missing update has its licence not yet accepted.
  auto refused = util_->CallMethod(installer->GetDispatch(), "Install");
  EXPECT_EQ(refused.error.Find<olewrapper::ExcepInfoError>()->SCode(), 0x80240023u);
  ASSERT_FALSE(update->CallMethod("AcceptEula").error);
  auto installed = util_->CallMethod(installer->GetDispatch(), "Install");
  ASSERT_FALSE(installed.error) << installed.error.Text();
  EXPECT_EQ(installed.value->ToIDispatch()->GetProperty("HResult").value->GetVal(), 0);
  EXPECT_THAT(Search("IsInstalled=1"), ElementsAre("Installed one", "Missing one"));
}

struct FaultCase {
  const char* name;
  const char* fault;
  uint32_t hresult;       // 0: the call succeeds
  const char* text;       // expected in the error text
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, InjectedFaultReplacesTheMember) {
  const FaultCase& c = GetParam();
  const std::string scenario =
      std::string(R"({"registered_services": ["s"], "faults": [)") + c.fault + "]}";
  auto world = FakeWorld::FromScenarioText(scenario);
  ASSERT_FALSE(world.error) << world.error.Text();
  auto ole = world.value->NewOle();
  ASSERT_FALSE(ole->CoInitializeEx());
  auto util = world.value->NewOleUtil();
  auto session = util->CreateObject("Microsoft.Update.Session").value->ConvertToIDispatch().value;
  auto searcher = session->CallMethod("CreateUpdateSearcher").value->ToIDispatch();
  auto result = searcher->CallMethod("GetTotalHistoryCount");
  if (c.hresult == 0) {
    ASSERT_FALSE(result.error) << result.error.Text();
    EXPECT_EQ(result.value->Value().index(), olewrapper::TypedValue(int16_t{0}).index());
  } else {
    EXPECT_EQ(HResultOf(result.error), c.hresult);
    EXPECT_THAT(result.error.Text(), HasSubstr(c.text));
  }
  searcher.reset();
  session.reset();
  ole->CoUninitialize();
  EXPECT_THAT(world.value->LiveAtUninitialize(), ElementsAre(0));
}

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

TEST(FaultTableTest, FaultsOnOtherClassesAndSkipAndTimesCount) {
  auto world = FakeWorld::FromScenarioText(R"({"faults": [
      {"object": "UpdateSession", "member": "GetTotalHistoryCount", "hresult": 5},
      {"object": "UpdateSearcher", "member": "GetTotalHistoryCount", "skip": 1, "times": 2, "hresult": "0x80004005"}]})");
  ASSERT_FALSE(world.error);
  auto ole = world.value->NewOle();
  ASSERT_FALSE(ole->CoInitializeEx());
  auto session = world.value->NewOleUtil()->CreateObject("Microsoft.Update.Session").value->ConvertToIDispatch().value;
  auto searcher = session->CallMethod("CreateUpdateSearcher").value->ToIDispatch();
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(HResultOf(searcher->CallMethod("GetTotalHistoryCount").error));
  EXPECT_THAT(seen, ElementsAre(0u, 0x80004005u, 0x80004005u, 0u));
}

TEST(FaultTableTest, BlockingFaultDelaysTheCall) {
  auto world = FakeWorld::FromScenarioText(
      R"({"faults": [{"object": "UpdateSession", "member": "CreateUpdateSearcher", "block_seconds": 0.3}]})");
  ASSERT_FALSE(world.error);
  auto ole = world.value->NewOle();
  ASSERT_FALSE(ole->CoInitializeEx());
  auto session = world.value->NewOleUtil()->CreateObject("Microsoft.Update.Session").value->ConvertToIDispatch().value;
  const auto start = std::chrono::steady_clock::now();
  auto searcher = session->CallMethod("CreateUpdateSearcher");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_FALSE(searcher.error) << "a fault with only a delay lets the member run";
}

TEST(FakeWorldPlainTest, UnknownProgIdMemberAndMissingInitialisation) {
  auto world = FakeWorld::FromScenario({});
  auto util = world->NewOleUtil();
  EXPECT_EQ(HResultOf(util->CreateObject("Microsoft.Update.Session").error), kCoENotInitialized);
  auto ole = world->NewOle();
  ASSERT_FALSE(ole->CoInitializeEx());
  EXPECT_EQ(HResultOf(util->CreateObject("Microsoft.Update.Nothing").error), kCoEClassString);
  world->FailCreateObject("Microsoft.Update.ServiceManager", kRegdbEClassNotReg);
  EXPECT_EQ(HResultOf(util->CreateObject("Microsoft.Update.ServiceManager").error), kRegdbEClassNotReg);
  auto session = util->CreateObject("Microsoft.Update.Session.1").value->ConvertToIDispatch().value;
  const base::Error unknown = session->GetProperty("NoSuchMember").error;
  EXPECT_EQ(HResultOf(unknown), olewrapper::kDispEUnknownName);
  EXPECT_EQ(unknown.Find<olewrapper::ExcepInfoError>(), nullptr) << "a failed lookup has no exception information";
  EXPECT_EQ(world->Events().back()["name"], "NoSuchMember");
  EXPECT_EQ(HResultOf(session->CallMethod("UserLocale").error), 0x80020003u) << "a property is no method";
}

}  // namespace
}  // namespace fake_ole
