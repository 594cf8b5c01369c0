/*
 * Checks that Scenario::FromText fills the specs from a scenario using every kind of entry, and
 * that each kind of malformed input fails with a message naming the problem.
 */
#include "tests/wua_simulator/model/scenario.h"

#include <gtest/gtest.h>

namespace wua_sim {
namespace {

TEST(ScenarioTest, ReadsUpdatesHistoryResultsAndFaults) {
  // The update's date is an RFC 3339 text for noon on 1900-01-01, two and a half days after the
  // automation epoch, so it must equal the history's plain number 2.5.
  const auto s = Scenario::FromText(R"({
    "updates": [{"id": "u1", "title": "T", "installed": true, "kb": ["1"], "severity": "Critical",
                 "categories": [{"id": "c", "name": "Security Updates", "type": "UpdateClassification"}],
                 "last_deployment_change": "1900-01-01T12:00:00Z", "reboot_behavior": 2,
                 "install": {"hresult": "0x80240022", "result_code": 4},
                 "properties": {"Probe": {"type": "I8", "value": 5}},
                 "faults": [{"member": "Title", "hresult": 5}]}],
    "history": [{"update_id": "u1", "date": 2.5, "result_code": 4}],
    "download": {"hresult": "80240022"},
    "faults": [{"object": "UpdateSearcher", "member": "Search", "kind": "method", "block_forever": true}]
  })");
  ASSERT_FALSE(s.error()) << s.error().Text();
  const UpdateSpec& u = s.value().updates.at(0);
  EXPECT_TRUE(u.installed);
  EXPECT_DOUBLE_EQ(u.last_deployment_change, 2.5);
  EXPECT_EQ(u.install->hresult, 0x80240022u);
  EXPECT_EQ(u.properties.at("Probe").kind, Value::Kind::kI8);
  EXPECT_EQ(u.faults.at(0).hresult, 5u);
  EXPECT_DOUBLE_EQ(s.value().history.at(0).date, 2.5);
  // "80240022" without its 0x prefix reads as the same code as "0x80240022".
  EXPECT_EQ(s.value().download.hresult, 0x80240022u);
  EXPECT_TRUE(s.value().faults.at(0).block_forever);
  EXPECT_EQ(s.value().faults.at(0).kind, InvokeKind::kMethod);
}

TEST(ScenarioTest, ReportsWhatIsWrong) {
  // The last case fails inside nlohmann::json, when the number 1 is read as a KB string, so only
  // the "scenario: " prefix of the caught exception is checked.
  const struct {
    const char* json;
    const char* want;
  } cases[] = {
      {"[", "scenario: not valid JSON"},
      {R"({"updates": [{"title": "no id"}]})", "an update needs an \"id\""},
      {R"({"updates": [{"id": "u", "last_deployment_change": "yesterday"}]})", "bad date"},
      {R"({"faults": [{"object": "UpdateSearcher"}]})", "fault needs a \"member\""},
      {R"({"faults": [{"member": "Search", "hresult": "0xZZ"}]})", "bad fault hresult"},
      {R"({"faults": [{"member": "Search", "value": {"type": "CY", "value": 1}}]})", "bad fault value"},
      {R"({"updates": [{"id": "u", "kb": [1]}]})", "scenario: "},
  };
  // Each case must fail, and its message need only contain the wanted text, not equal it.
  for (const auto& c : cases) {
    const auto s = Scenario::FromText(c.json);
    ASSERT_TRUE(s.error()) << c.json;
    EXPECT_NE(s.error().Text().find(c.want), std::string::npos) << s.error().Text();
  }
}

}  // namespace
}  // namespace wua_sim
