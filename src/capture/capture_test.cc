/*
 * Tests the Capture command by capturing fake agent scenarios and fake registries, then replaying
 * each built scenario through the real assessment and checking that the message, the log lines and
 * the agent's journal match those of the original run. A sweep makes every member the assessment
 * calls fail in each of several ways, one member at a time, and checks that the replay still
 * matches. Further tests cover a capture cut short by the time limit, the exact registry lines,
 * and the command's writing of its file and its refusals. CommandTest moves the working folder
 * into a fresh temporary folder for each test, so the paths it passes are relative to that folder.
 */
#include "src/capture/capture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/patching/assessment_message.h"
#include "src/capture/registry_state.h"
#include "src/capture/scenario_builder.h"
#include "src/handler/assessment.h"
#include "tests/fakes/logger/recording_log.h"
#include "src/microsoft/rebootpending/rebootpending.h"
#include "src/microsoft/wua/service.h"
#include "tests/fakes/ole/fake_world.h"
#include "tests/fakes/registry/fake_registry.h"
#include "tests/wua_simulator/model/scenario.h"

namespace capture {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using nlohmann::json;

// An update id, used as a value name under the reboot keys.
constexpr char kPendingId[] = "dde3aa61-4163-4669-8c34-52832ef936ae";
constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kWowRequired[] =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";

// Reads one of the simulator's scenario files from the source tree; a file that cannot be opened
// yields empty text.
std::string SimulatorScenario(const std::string& name) {
  std::ifstream in(std::string(PLUGIN_SOURCE_DIR) + "/tests/wua_simulator/scenarios/" + name + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DefaultScenario() { return SimulatorScenario("default"); }

// Does nothing, so the assessment's disabling step leaves the fakes untouched.
class NoDisabler final : public interfaces::RebootDisabler {
 public:
  void Disable(const std::string&) override {}
};

// Object ids in the order they first appear, so that two journals compare
// by what happened and not by the numbers the model handed out.
std::vector<json> Normalized(const std::vector<json>& events) {
  // Old id to new id; a new id takes the current size of the map, so ids 17, 4, 17 become 0, 1, 0.
  std::map<int64_t, int64_t> ids;
  auto renumber = [&](json& v) {
    // The size is read before try_emplace runs, and an id already present keeps the number it was
    // first given.
    if (v.is_number_integer()) v = ids.try_emplace(v.get<int64_t>(), static_cast<int64_t>(ids.size())).first->second;
  };
  std::vector<json> out;
  for (json e : events) {
    // The sequence number is dropped so that events compare by their content alone.
    e.erase("seq");
    if (e.contains("id")) renumber(e["id"]);
    // Object references sit in each element of an argument array, or in a single result value.
    for (const char* key : {"args", "result"}) {
      if (!e.contains(key)) continue;
      json& v = e[key];
      if (v.is_array()) {
        for (json& a : v) {
          if (a.contains("object")) renumber(a["object"]);
        }
      } else if (v.contains("object")) {
        renumber(v["object"]);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// What one assessment gave: its message (the time masked), its log lines and
// the agent's journal.
struct Assessed {
  std::string message;
  std::vector<std::string> log;
  std::vector<json> events;
};

// Runs the real assessment with its default configuration against `world` and `registry`,
// recording its log. The assessment date comes from the real clock, so it is cleared; otherwise
// two runs would never give the same message.
Assessed Assess(const std::shared_ptr<fakes::ole::FakeWorld>& world, const std::shared_ptr<base::Registry>& registry) {
  auto log = std::make_shared<fakes::RecordingLog>();
  os::System system;
  system.registry = registry;
  system.clock = base::Time::Now;
  system.update_agent = wua::NewService(log, std::shared_ptr<olewrapper::Automation>(world->NewAutomation()));
  system.reboot_disabler = std::make_shared<NoDisabler>();
  auto assessment = std::make_shared<handler::Assessment>(nullptr, config::OsPatchingPluginConfig{}, log, system);
  patching::AssessmentMessage message = assessment->GetAssessmentResponse("tx");
  message.AssessmentDate = {};
  Assessed a;
  a.message = patching::Encode(message);
  for (const auto& r : log->Records()) a.log.push_back(r.level + " " + r.message);
  // The ids are renumbered so that the original and the replay can be compared event by event.
  a.events = Normalized(world->Events());
  return a;
}

// A scenario that does not load fails the test without stopping it.
std::shared_ptr<fakes::ole::FakeWorld> World(const std::string& scenario) {
  auto made = fakes::ole::FakeWorld::FromScenarioText(scenario);
  EXPECT_FALSE(made.error()) << made.error().Text();
  return made.value();
}

// Captures `scenario` through Record and builds the scenario file from it. The time-limit text is
// always "60s", whatever `limit` is, so a capture cut short after 1 second still names 60s.
BuiltScenario CaptureOf(const std::string& scenario, const std::shared_ptr<base::Registry>& registry,
                        base::Duration limit = std::chrono::seconds(60)) {
  auto world = World(scenario);
  Endpoint endpoint{std::shared_ptr<olewrapper::Automation>(world->NewAutomation()), registry};
  // An empty configuration and a log that only records.
  const Recording r = Record(endpoint, {}, std::make_shared<fakes::RecordingLog>(), limit);
  CaptureFacts facts;
  facts.host = "host-1";
  facts.complete = r.complete;
  facts.time_limit = "60s";
  return BuildScenario(*r.log, facts);
}

// The registry a capture's registry lines describe, made from nothing (as
// regedit would leave a registry without those keys).
// The strings of a registry file's "hex(7):78,00,00,00,...,00,00" (UTF-16
// with one zero unit after each string and one at the end), ASCII only.
std::vector<std::string> MultiStringOf(const std::string& data) {
  // Starts with one empty string. Each six-character group "xx,00," is one UTF-16 unit, and only
  // its low byte is read. For example, "hex(7):61,00,00,00,00,00" reads 'a' at 0, then zeros at 6
  // and 12, giving {"a", "", ""}.
  std::vector<std::string> strings{""};
  std::string units = data.substr(std::string_view("hex(7):").size());
  // The test i + 5 <= size also admits the last unit, which has no trailing comma.
  for (size_t i = 0; i + 5 <= units.size(); i += 6) {
    const char c = static_cast<char>(std::stoi(units.substr(i, 2), nullptr, 16));
    if (c == '\0') strings.emplace_back();
    else strings.back() += c;
  }
  // Drops the string begun by each of the two final zero units, so {"a", "", ""} becomes {"a"},
  // and a list ending with an empty string keeps that string.
  strings.resize(strings.size() >= 2 ? strings.size() - 2 : 0);  // the two zero units that end it
  return strings;
}

// Rebuilds a fake registry from a capture's registry-file lines. Deletion lines, blank lines and
// the header are skipped. A key line adds that key and makes it current, and each other line is a
// value under the current key. Only the value forms listed are understood: a dword of 1, a
// multi-string and an empty string. "=-" (no such value) adds nothing, and any other data fails
// the test.
std::shared_ptr<fakes::FakeRegistry> RegistryOf(const json& lines) {
  auto reg = std::make_shared<fakes::FakeRegistry>();
  std::string key;
  for (const std::string line : lines) {
    if (line.rfind("[-", 0) == 0 || line.empty() || line == kRegistryFileHeader) continue;
    if (line[0] == '[') {
      // Strips the bracket and the HKEY_LOCAL_MACHINE prefix; pop_back removes the closing
      // bracket.
      key = line.substr(1 + std::string_view("HKEY_LOCAL_MACHINE\\").size());
      key.pop_back();
      reg->AddKey(key);
      continue;
    }
    // The name lies between the first quote and the last quote-equals pair, and its escapes are
    // kept as written.
    const size_t eq = line.rfind("\"=");
    const std::string name = line.substr(1, eq - 1);
    const std::string data = line.substr(eq + 2);
    if (data == "dword:00000001") reg->SetValue(key, name, uint32_t{1});
    else if (data.rfind("hex(7):", 0) == 0) reg->SetValue(key, name, MultiStringOf(data));
    else if (data == "\"\"") reg->SetValue(key, name, std::string());
    else EXPECT_EQ(data, "-") << line;
  }
  return reg;
}

// Captures the scenario, replays the capture and expects the replay to give
// what the original gave, by the same calls.
void ExpectSameReplay(const std::string& scenario, const std::shared_ptr<fakes::FakeRegistry>& registry,
                      const std::string& what) {
  SCOPED_TRACE(what);
  const Assessed original = Assess(World(scenario), registry);
  const BuiltScenario captured = CaptureOf(scenario, registry);
  const std::string text = captured.scenario.dump(1);
  // The replay's registry holds only what the capture wrote, so every key the assessment reads
  // must appear in the captured lines.
  const Assessed replay = Assess(World(text), RegistryOf(captured.scenario["registry"]));
  EXPECT_EQ(replay.message, original.message) << text;
  EXPECT_EQ(replay.log, original.log);
  ASSERT_EQ(replay.events.size(), original.events.size()) << text;
  // The events are compared one by one, so a failure names the first event that differs, with its
  // index.
  for (size_t i = 0; i < original.events.size(); ++i) {
    ASSERT_EQ(replay.events[i], original.events[i]) << "event " << i << "\n" << text;
  }
  EXPECT_TRUE(captured.not_read.empty());
}

// A registry with the Session Manager key and none of its values: no sign of a pending reboot.
std::shared_ptr<fakes::FakeRegistry> NoSigns() {
  auto reg = std::make_shared<fakes::FakeRegistry>();
  reg->AddKey(kSessionManager);
  return reg;
}

// The scenario's text with `faults` as its fault list.
std::string Faulted(json scenario, const json& faults) {
  // Replaces any fault list the scenario already has.
  scenario["faults"] = faults;
  return scenario.dump();
}

std::string WithFaults(const json& faults) { return Faulted(json::parse(DefaultScenario()), faults); }

// The default scenario cut down to a few updates of each kind and a part of
// its history, faults added: small enough to be swept many times over.
std::string SmallWithFaults(const json& faults) {
  // Built once per process: the first four installed and the first four missing updates, and the
  // first twelve history entries.
  static const json small = [] {
    json s = json::parse(DefaultScenario());
    json updates = json::array();
    size_t installed = 0, missing = 0;
    for (const json& u : s["updates"]) {
      // Chooses the counter by the update's installed flag; an update without the flag counts as
      // missing.
      size_t& n = u.value("installed", false) ? installed : missing;
      if (n++ < 4) updates.push_back(u);
    }
    s["updates"] = updates;
    s["history"].erase(s["history"].begin() + 12, s["history"].end());
    return s;
  }();
  return Faulted(small, faults);
}

TEST(CaptureTest, DefaultScenarioReplaysWithEveryRegistrySign) {
  struct Case {
    const char* what;
    std::function<void(fakes::FakeRegistry&)> set;
  } cases[] = {
      {"no signs", [](fakes::FakeRegistry&) {}},
      {"reboot required ids and every extra sign",
       [](fakes::FakeRegistry& r) {
         r.SetValue(rebootpending::kRebootRequiredKey, kPendingId, uint32_t{1});
         r.SetValue(rebootpending::kRebootRequiredKey, "ffffffff-0000-0000-0000-000000000000", uint32_t{1});
         r.AddKey(kWowRequired);
         r.AddKey(rebootpending::kExtraChecks[2].key_path);
         // A rename list whose last string is empty, which MultiStringOf must keep through the
         // replay.
         r.SetValue(kSessionManager, "PendingFileRenameOperations", std::vector<std::string>{"\\??\\C:\\x.dll", ""});
       }},
      {"servicing key without values", [](fakes::FakeRegistry& r) { r.AddKey(rebootpending::kRebootPendingKey); }},
      {"servicing key with ids, rename list of another type",
       [](fakes::FakeRegistry& r) {
         r.SetValue(rebootpending::kRebootPendingKey, kPendingId, uint32_t{1});
         // The rename value as a plain string instead of a multi-string.
         r.SetValue(kSessionManager, "PendingFileRenameOperations", std::string("not a list"));
       }},
  };
  for (const Case& c : cases) {
    auto reg = NoSigns();
    c.set(*reg);
    ExpectSameReplay(DefaultScenario(), reg, c.what);
  }
}

// The members the assessment calls, as the agent's journal shows them.
std::set<std::tuple<std::string, std::string, std::string>> MembersCalled() {
  std::set<std::tuple<std::string, std::string, std::string>> members;
  auto world = World(DefaultScenario());
  Assess(world, NoSigns());
  for (const json& e : world->Events()) {
    if (e["ev"] == "call") {
      members.emplace(e["class"].get<std::string>(), e["member"].get<std::string>(), e["kind"].get<std::string>());
    }
  }
  return members;
}

// One way a member can fail; the sweep gives it to every member the
// assessment calls, one at a time. One test per way, so that ctest runs them
// side by side.
struct FailureWay {
  const char* name;
  const char* fault;  // the fault's fields besides object, member and kind
};

// Lets gtest show the fault's JSON for a failing parameter instead of its bytes.
void PrintTo(const FailureWay& way, std::ostream* os) { *os << way.fault; }

class EveryMemberFails : public ::testing::TestWithParam<FailureWay> {};

// For each member in turn, a fault naming it is merged with the way's fields and replayed on the
// small scenario. Requiring more than 30 members keeps the sweep from passing while it tests
// almost nothing.
TEST_P(EveryMemberFails, AndTheCaptureReplaysIt) {
  const auto members = MembersCalled();
  ASSERT_GT(members.size(), 30u);
  const json way = json::parse(GetParam().fault);
  for (const auto& [cls, member, kind] : members) {
    json fault = {{"object", cls}, {"member", member}, {"kind", kind}};
    fault.update(way);
    ExpectSameReplay(SmallWithFaults(json::array({fault})), NoSigns(), fault.dump());
  }
}

// The last argument names each instance after its way, for example
// CaptureTest/EveryMemberFails.AndTheCaptureReplaysIt/HResult.
INSTANTIATE_TEST_SUITE_P(
    CaptureTest, EveryMemberFails,
    ::testing::Values(
        FailureWay{"HResult", R"({"hresult": "0x80004005"})"},
        FailureWay{"ExcepInfo",
                   R"({"excepinfo": {"description": "capture sweep", "source": "agent", "scode": "0x8024402C"}})"},
        FailureWay{"ExcepInfoWCode", R"({"excepinfo": {"wcode": 1001}, "hresult": "0x80020009"})"},
        FailureWay{"ValueOfAnotherType", R"({"value": {"type": "I2", "value": 5}})"},
        FailureWay{"EmptyValue", R"({"value": {"type": "EMPTY"}})"},
        FailureWay{"StringAfterOneCallTwice", R"({"value": {"type": "BSTR", "value": "odd"}, "skip": 1, "times": 2})"},
        FailureWay{"NumberAfterTwoCalls", R"({"value": {"type": "I4", "value": 3}, "skip": 2})"}),
    [](const ::testing::TestParamInfo<FailureWay>& way) { return std::string(way.param.name); });

// An agent that has nothing at all, and the simulator's own edge scenario.
TEST(CaptureTest, EdgesReplay) {
  ExpectSameReplay(R"({"registered_services": [], "updates": [], "history": []})", NoSigns(),
                   "an agent without updates or history");
  ExpectSameReplay(SimulatorScenario("edges"), NoSigns(), "the simulator's edges");
}

// The 30-second block outlasts the 1-second limit. The capture records the unanswered call as a
// fault of kind "put" (the input fault names no kind) that blocks forever, once, and lists
// everything after it as unread. The registry list is empty because the pending-reboot keys were
// never read. Finally the simulator must still load the file.
TEST(CaptureTest, CutShortByTheTimeLimitIsAValidScenarioThatSaysSo) {
  // The assessment's first call does not answer within the limit.
  const std::string slow = WithFaults(json::array({{{"object", "UpdateServiceManager"},
                                                    {"member", "ClientApplicationID"}, {"block_seconds", 30.0}}}));
  const BuiltScenario built = CaptureOf(slow, NoSigns(), std::chrono::seconds(1));
  const json& s = built.scenario;
  EXPECT_THAT(s["name"].get<std::string>(), HasSubstr("cut short by the time limit of 60s"));
  EXPECT_FALSE(s["capture"]["complete"]);
  EXPECT_EQ(built.not_read,
            (std::vector<std::string>{
                "the answer to UpdateServiceManager.ClientApplicationID (put), which had not come at the time limit",
                "the update history", "the installed updates", "the missing updates",
                "the pending-reboot registry keys"}));
  EXPECT_EQ(s["capture"]["not_read"], json(built.not_read));
  EXPECT_EQ(s["faults"], json::array({{{"object", "UpdateServiceManager"}, {"member", "ClientApplicationID"},
                                       {"kind", "put"}, {"times", 1}, {"block_forever", true}}}));
  EXPECT_EQ(s["registry"], json::array());
  auto loaded = wua_sim::Scenario::FromJson(s);
  EXPECT_FALSE(loaded.error()) << loaded.error().Text();
}

// Each key read is first deleted and then, if it exists, written out with its values. A value
// name's quote and backslash are escaped. The Session Manager key, which NoSigns always has, gets
// no deletion line, and its missing rename value is written as "=-". Keys that do not exist appear
// only as deletion lines.
TEST(CaptureTest, RegistryStateLines) {
  auto reg = NoSigns();
  reg->SetValue(rebootpending::kRebootRequiredKey, "a\"b\\c", uint32_t{1});
  reg->AddKey(kWowRequired);
  const BuiltScenario built = CaptureOf(DefaultScenario(), reg);
  const std::string root = "HKEY_LOCAL_MACHINE\\";
  EXPECT_EQ(built.scenario["registry"],
            ::json::Value({kRegistryFileHeader, "", "[-" + root + rebootpending::kRebootRequiredKey + "]",
                  "[" + root + rebootpending::kRebootRequiredKey + "]", "\"a\\\"b\\\\c\"=dword:00000001", "",
                  "[-" + root + kWowRequired + "]", "[" + root + kWowRequired + "]", "",
                  "[" + root + kSessionManager + "]", "\"PendingFileRenameOperations\"=-", "",
                  "[-" + root + rebootpending::kExtraChecks[2].key_path + "]", "",
                  // Read only for the pending-reboot line of the log.
                  "[-" + root + rebootpending::kRebootPendingKey + "]", ""}));
}

// Each test runs in its own folder, named by the process id; TearDown restores the previous
// working folder and removes the test's folder.
class CommandTest : public ::testing::Test {
 protected:
  // Paths are given relative to the test's folder: the checks take Windows
  // paths, and a relative one reads the same on both systems.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("capture-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Every run gets a fresh default world and a registry without signs; the printed text is
  // collected in printed_.
  base::Error Run(std::vector<std::string> args) {
    auto world = World(DefaultScenario());
    printed_.clear();
    return RunCommand(args, [this](std::string_view t) { printed_ += t; }, std::make_shared<fakes::RecordingLog>(),
                      {std::shared_ptr<olewrapper::Automation>(world->NewAutomation()), NoSigns()});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
  std::string printed_;
};

// The older file must be replaced. Finding only endpoint.json in the folder shows that no
// temporary file was left behind. 37 installed plus 6 missing gives the 43 updates in the file.
TEST_F(CommandTest, WritesTheScenarioInPlaceOfAnOlderFile) {
  const std::string out = "endpoint.json";
  {
    std::ofstream older(out);
    older << "older";
  }
  ASSERT_FALSE(Run({"--timeout", "1m", out}));
  EXPECT_EQ(printed_, "capture written to " + (dir_ / out).string() +
                          ": 37 installed updates, 6 missing, 47 history entries\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"endpoint.json"});
  std::ifstream in(out);
  const json s = json::parse(in);
  EXPECT_EQ(s["capture"]["complete"], true);
  EXPECT_EQ(s["updates"].size(), 43u);
}

// Every case must fail, print its error after "Error while capturing: ", and leave the folder
// empty.
TEST_F(CommandTest, RefusesWhatItCannotUse) {
  const std::string out = "endpoint.json";
  const struct {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{}, "no output file; usage: "},
      {{"--timeout", "soon", out}, "--timeout: time: invalid duration \"soon\""},
      {{"--timeout"}, "--timeout needs a value"},
      {{"--colour", out}, "unknown option --colour"},
      {{out, out}, "one output file only"},
      {{"--timeout", "1m", "NUL.json"}, "names a device"},
      {{"--config", "absent.json", out}, "the time limit comes from --timeout or the configuration"},
      {{"--timeout", "1m", "no-such-folder/x.json"}, "create "},
  };
  for (const auto& c : cases) {
    const base::Error err = Run(c.args);
    ASSERT_TRUE(err) << c.text;
    EXPECT_THAT(err.Text(), HasSubstr(c.text));
    EXPECT_EQ(printed_, "Error while capturing: " + err.Text() + "\n");
  }
  EXPECT_THAT(Entries(), IsEmpty());
}

}  // namespace
}  // namespace capture
