/*
 * Tests the pending-reboot code against an in-memory registry that journals opens and closes and
 * counts keys still open. Filter tests cover id matching, duplicate patches and the choice among
 * history entries; checker tests cover value names, telling a missing key from other open
 * failures, and the Session Manager rule; the last test runs ReadPendingIDs and then
 * MarkPendingReboots for each registry setup and checks the single INFO line and that no key stays
 * open.
 */
#include "src/microsoft/rebootpending/rebootpending.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/format.h"
#include "common/base/system_error.h"
#include "tests/fakes/logger/recording_log.h"
#include "tests/fakes/registry/fake_registry.h"

namespace rebootpending {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Both ids are written in lower case, the form the filter matches.
constexpr char kA[] = "11111111-1111-1111-1111-11111111111a";
constexpr char kB[] = "22222222-2222-2222-2222-22222222222b";

uuid::UUID Id(const char* text) { return uuid::Parse(text).value(); }
// Midnight of the given day of one fixed month, so a larger day is a later time.
base::Time Day(int day) { return base::Time::FromCivil({2024, 1, day, 0, 0, 0, 0}); }

patching::AssessmentPatchDetails Patch(const char* id, const char* title) {
  patching::AssessmentPatchDetails p;
  p.UpdateID = Id(id);
  p.Title = title;
  return p;
}

TEST(FilterTest, MarksPendingIdsInCanonicalFormOnly) {
  std::vector<patching::AssessmentPatchDetails> patches = {Patch(kA, "a"), Patch(kB, "b")};
  std::string upper = kB;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The upper-cased copy of kB does not match and the marker name matches no patch, so only the
  // first patch is marked and the second keeps its title.
  NewRebootPendingFilter({kA, upper, "RebootPendingForReg"}).FilterRebootPendingPatches(patches);
  EXPECT_TRUE(patches[0].PendingReboot);
  EXPECT_FALSE(patches[1].PendingReboot);
  EXPECT_EQ(patches[1].Title, "b");
}

TEST(FilterTest, DuplicateIdsMarkTheLaterPatch) {
  // Both patches share kA; the filter's map keeps only the later one.
  std::vector<patching::AssessmentPatchDetails> patches = {Patch(kA, "first"), Patch(kA, "second")};
  NewRebootPendingFilter({kA}).FilterRebootPendingPatches(patches);
  EXPECT_FALSE(patches[0].PendingReboot);
  EXPECT_TRUE(patches[1].PendingReboot);
}

TEST(FilterTest, HistoryGivesTheLatestEntryAndTheFirstOnTies) {
  auto entry = [](const char* id, int day, const char* by) {
    return patching::HistoricalPatchDetails{Id(id), "t", Day(day), by};
  };
  struct Case {
    std::vector<patching::HistoricalPatchDetails> history;
    const char* by;
    int day;
  };
  // The later date wins in either list order; on equal dates the first-listed entry's installer is
  // kept.
  const Case cases[] = {
      {{entry(kA, 2, "old"), entry(kA, 5, "new")}, "new", 5},
      {{entry(kA, 5, "new"), entry(kA, 2, "old")}, "new", 5},
      {{entry(kA, 5, "first"), entry(kA, 5, "second")}, "first", 5},
  };
  for (const Case& c : cases) {
    std::vector<patching::AssessmentPatchDetails> installed = {Patch(kA, "a"), Patch(kB, "b")};
    Filter::FilterHistoryPatches(installed, c.history);
    EXPECT_EQ(installed[0].PatchInstalledBy, c.by);
    EXPECT_EQ(installed[0].PatchInstallationDate, Day(c.day));
    // No history for the other update: it keeps the empty installer and the zero time.
    EXPECT_EQ(installed[1].PatchInstalledBy, "");
    EXPECT_TRUE(installed[1].PatchInstallationDate.IsZero());
  }
}

class CheckerTest : public ::testing::Test {
 protected:
  std::shared_ptr<fakes::FakeRegistry> registry_ = std::make_shared<fakes::FakeRegistry>();
};

TEST_F(CheckerTest, ValueNamesOfAKey) {
  // Value names come back in the order the fake stores them, not sorted, and the value types do
  // not matter.
  registry_->SetValue("SOFTWARE\\K", "zeta", uint32_t{1});
  registry_->SetValue("SOFTWARE\\K", "alpha", std::string("x"));
  registry_->AddKey("SOFTWARE\\Empty");
  auto names = NewRebootChecker("SOFTWARE\\K", registry_).RebootPendingIDs();
  ASSERT_FALSE(names.error());
  EXPECT_THAT(names.value(), ElementsAre("zeta", "alpha"));
  auto empty = NewRebootChecker("SOFTWARE\\Empty", registry_).RebootPendingIDs();
  ASSERT_FALSE(empty.error());
  EXPECT_THAT(empty.value(), IsEmpty());
  // Each call opens its key with kKeyAccess, shown in hex, and closes it again; OpenKeys of 0
  // confirms nothing is left open.
  EXPECT_THAT(registry_->Journal(), ElementsAre("open SOFTWARE\\K 0x20119", "close SOFTWARE\\K",
                                                "open SOFTWARE\\Empty 0x20119", "close SOFTWARE\\Empty"));
  EXPECT_EQ(registry_->OpenKeys(), 0);
}

TEST_F(CheckerTest, MissingKeyIsToldApart) {
  // A missing key's error keeps the "rebootPendingIDs: " prefix and still satisfies IsNotExist.
  auto missing = NewRebootChecker("SOFTWARE\\Nothing", registry_).RebootPendingIDs();
  EXPECT_THAT(missing.error().Text(), StartsWith("rebootPendingIDs: "));
  EXPECT_TRUE(base::IsNotExist(missing.error()));
  // Told apart also under further wrapping, never from a copy of the text.
  EXPECT_TRUE(base::IsNotExist(base::Errorf("reading reboot keys: %w", missing.error())));
  EXPECT_FALSE(base::IsNotExist(base::Errorf("copy of the text: %s", missing.error())));

  registry_->AddKey("SOFTWARE\\Locked");
  // An open that fails on an existing key must not read as a missing key, so ReadPendingIDs would
  // return it rather than an empty list.
  registry_->FailOpen("SOFTWARE\\Locked", 5);
  auto denied = NewRebootChecker("SOFTWARE\\Locked", registry_).RebootPendingIDs();
  EXPECT_THAT(denied.error().Text(), StartsWith("rebootPendingIDs: "));
  EXPECT_FALSE(base::IsNotExist(denied.error()));
}

TEST_F(CheckerTest, KeyExistence) {
  registry_->AddKey("SOFTWARE\\Any");
  auto any = NewRebootChecker("SOFTWARE\\Any", registry_).CheckIfTheKeyExists();
  EXPECT_FALSE(any.error());
  EXPECT_TRUE(any.value());

  // Any other missing key is an error, not false.
  auto none = NewRebootChecker("SOFTWARE\\None", registry_).CheckIfTheKeyExists();
  EXPECT_FALSE(none.ok());
  EXPECT_THAT(none.error().Text(), StartsWith("key doesn't exists: "));

  // The Session Manager key counts only with its rename list, even an empty one.
  registry_->SetValue(kSessionManagerKey, "Other", uint32_t{1});
  auto without = NewRebootChecker(kSessionManagerKey, registry_).CheckIfTheKeyExists();
  EXPECT_FALSE(without.ok());
  EXPECT_TRUE(without.error());
  // A rename value of another type fails the multi-string read, so the check is still an error.
  registry_->SetValue(kSessionManagerKey, kPendingFileRenameOperations, std::string("not multi"));
  EXPECT_TRUE(NewRebootChecker(kSessionManagerKey, registry_).CheckIfTheKeyExists().error());
  // An empty multi-string is enough for the check to hold.
  registry_->SetValue(kSessionManagerKey, kPendingFileRenameOperations, std::vector<std::string>{});
  auto empty = NewRebootChecker(kSessionManagerKey, registry_).CheckIfTheKeyExists();
  EXPECT_FALSE(empty.error());
  EXPECT_TRUE(empty.value());
  EXPECT_EQ(registry_->OpenKeys(), 0);
}

// The one INFO line of an assessment's pending-reboot step names each sign
// that holds, with what it holds in short, and says so when none does.
TEST(PendingRebootSignsTest, EachSignOnItsOwnAndNone) {
  using Setup = void (*)(fakes::FakeRegistry&);
  // Each case pairs the expected INFO text with the setup of a fresh registry.
  const struct {
    const char* want;
    Setup setup;
  } cases[] = {
      {"no sign of a pending reboot", [](fakes::FakeRegistry& r) { r.SetValue(kSessionManagerKey, "Other", uint32_t{1}); }},
      {"pending reboot: Auto Update\\RebootRequired (2 updates)",
       [](fakes::FakeRegistry& r) {
         // Two values in RebootRequired give the count "(2 updates)".
         r.SetValue(kRebootRequiredKey, kA, uint32_t{1});
         r.SetValue(kRebootRequiredKey, kB, uint32_t{1});
       }},
      {"pending reboot: Component Based Servicing\\RebootPending", [](fakes::FakeRegistry& r) { r.AddKey(kRebootPendingKey); }},
      {"pending reboot: WOW6432Node Auto Update\\RebootRequired (1 update)",
       [](fakes::FakeRegistry& r) { r.SetValue(kExtraChecks[0].key_path, kA, uint32_t{1}); }},
      {"pending reboot: PendingFileRenameOperations (4 entries)",
       [](fakes::FakeRegistry& r) {
         // Four strings, one of them empty, are all counted.
         r.SetValue(kSessionManagerKey, kPendingFileRenameOperations,
                    std::vector<std::string>{"\\??\\C:\\a", "", "\\??\\C:\\b", "\\??\\C:\\c"});
       }},
      {"pending reboot: WOW6432Node Component Based Servicing\\RebootPending (1 value)",
       [](fakes::FakeRegistry& r) { r.SetValue(kExtraChecks[2].key_path, "Package_1", uint32_t{1}); }},
      {"pending reboot: Auto Update\\RebootRequired (1 update), Component Based Servicing\\RebootPending, "
       "PendingFileRenameOperations",
       [](fakes::FakeRegistry& r) {
         // Mixed case: the servicing key without values and the empty rename list appear by name
         // only, with no count.
         r.SetValue(kRebootRequiredKey, kA, uint32_t{1});
         r.AddKey(kRebootPendingKey);
         r.SetValue(kSessionManagerKey, kPendingFileRenameOperations, std::vector<std::string>{});
       }},
  };
  for (const auto& c : cases) {
    auto registry = std::make_shared<fakes::FakeRegistry>();
    c.setup(*registry);
    fakes::RecordingLog log;
    patching::PatchDetails details;
    // ReadPendingIDs runs first, as in an assessment, so MarkPendingReboots gets the list from the
    // same registry; the empty PatchDetails leaves no patch to mark.
    auto ids_result = ReadPendingIDs(registry);
    ASSERT_TRUE(ids_result.ok()) << ids_result.error().Text();
    auto ids = std::move(ids_result).value();
    MarkPendingReboots(log, "tx-1", registry, std::move(ids), details);
    EXPECT_THAT(log.Messages("INFO"), ElementsAre(c.want));
    // Every key opened during the whole step has been closed.
    EXPECT_EQ(registry->OpenKeys(), 0) << c.want;
  }
}

}  // namespace
}  // namespace rebootpending
