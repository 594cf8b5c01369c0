/*
 * Checks PhaseWatcher's line sequence against a recording log, and checks ElapsedText's choice of
 * unit on boundary values.
 */
#include "src/microsoft/wua/phase_watcher.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/logger/recording_log.h"

namespace wua {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using namespace std::chrono_literals;

TEST(PhaseWatcherTest, StartThenEveryIntervalThenEndAndNothingAfter) {
  auto log = std::make_shared<fakes::RecordingLog>();
  {
    const PhaseWatcher watch(log, "tx-1", "downloading update u-1", 30ms);
    // With 30 ms, 200 ms of life allows up to six progress lines, at 30 through 180 ms.
    std::this_thread::sleep_for(200ms);
  }
  const std::vector<std::string> lines = log->Messages("INFO");
  // A second snapshot after a pause shows that no line came once the destructor returned.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log->Messages("INFO"), lines) << "a line after the phase ended";
  // A loaded machine may let the last lines before the end slip; the ones
  // that come count the intervals in order.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "started downloading update u-1");
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "still downloading update u-1 after " + std::to_string(30 * i) + " ms");
  }
  // The finish time is at least the 200 ms slept, written in milliseconds below a second and in
  // seconds after that.
  EXPECT_THAT(lines.back(), MatchesRegex("finished downloading update u-1 after ([2-9][0-9][0-9] ms|[0-9]+ s)"));
  for (const fakes::LogRecord& r : log->Records()) EXPECT_EQ(r.txid, "tx-1");
}

TEST(PhaseWatcherTest, ShortPhaseHasNoStillLine) {
  auto log = std::make_shared<fakes::RecordingLog>();
  { const PhaseWatcher watch(log, "tx-2", "searching for updates", kPhaseLogInterval); }
  EXPECT_THAT(log->Messages("INFO"),
              ElementsAre("started searching for updates", MatchesRegex("finished searching for updates after [0-9]+ ms")));
}

TEST(ElapsedTextTest, UnitsByLength) {
  const struct {
    std::chrono::milliseconds elapsed;
    const char* want;
  } cases[] = {{0ms, "0 ms"}, {999ms, "999 ms"}, {1000ms, "1 s"}, {59999ms, "59 s"},
               {10min, "10 min"}, {12min + 5s + 300ms, "12 min 5 s"}, {125min, "125 min"}};
  // 59999 ms gives 59 s because seconds are truncated, and 125 min stays in minutes because no
  // larger unit exists.
  for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.elapsed), c.want) << c.elapsed.count();
}

}  // namespace
}  // namespace wua
