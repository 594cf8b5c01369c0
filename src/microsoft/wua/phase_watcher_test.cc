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
    const PhaseWatcher watch(log, "tx-1", "downloading update u-1", 40ms);
    std::this_thread::sleep_for(150ms);
  }
  const std::vector<std::string> lines = log->Messages("INFO");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log->Messages("INFO"), lines) << "a line after the phase ended";
  EXPECT_THAT(lines, ElementsAre("started downloading update u-1", "still downloading update u-1 after 40 ms",
                                 "still downloading update u-1 after 80 ms",
                                 "still downloading update u-1 after 120 ms",
                                 MatchesRegex("finished downloading update u-1 after 1[5-9][0-9] ms")));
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
  for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.elapsed), c.want) << c.elapsed.count();
}

}  // namespace
}  // namespace wua
