/*
 * Tests the JSON core: level mapping, threshold filtering, one line per entry with "Caller" first
 * in a single write, sampling by level and message under an injected clock, the unsampled file
 * core, and which destinations get an output. CountingWriter counts the Write calls it receives
 * and keeps their bytes.
 */
#include "common/runtime/logger/core.h"

#include <gtest/gtest.h>


namespace logger {
namespace {

class CountingWriter : public Writer {
 public:
  base::Error Write(std::string_view bytes) override {
    ++writes;
    data.append(bytes);
    return {};
  }
  base::Error Close() override { return {}; }
  int writes = 0;
  std::string data;
};

// OFF and an empty level both fall back to info.
TEST(CoreTest, LevelMapping) {
  struct Case {
    LogLevel level;
    CoreLevel want;
  } cases[] = {{kTrace, CoreLevel::kDebugLevel}, {kDebug, CoreLevel::kDebugLevel}, {kInfo, CoreLevel::kInfoLevel},
               {kWarn, CoreLevel::kWarnLevel},   {kError, CoreLevel::kErrorLevel}, {kFatal, CoreLevel::kDPanicLevel},
               {kOff, CoreLevel::kInfoLevel},    {LogLevel{}, CoreLevel::kInfoLevel}};
  for (const auto& c : cases) EXPECT_EQ(CoreLevelFor(c.level), c.want) << c.level.value;
}

TEST(CoreTest, OneLineWithCallerFirstInOneWrite) {
  auto out = std::make_shared<CountingWriter>();
  auto core = Core::OnWriter(out, CoreLevel::kWarnLevel);
  core->Write(CoreLevel::kInfoLevel, "", "/a/b/c.cc", 3, [](json::Writer& w) { w.Key("X").Int(1); });
  EXPECT_EQ(out->writes, 0);  // below the threshold
  core->Write(CoreLevel::kErrorLevel, "", "/a/b/c.cc", 3, [](json::Writer& w) { w.Key("X").Int(1); });
  // The caller keeps only "b/c.cc", and the fields follow it inside the same object.
  EXPECT_EQ(out->data, "{\"Caller\":\"b/c.cc:3\",\"X\":1}\n");
  EXPECT_EQ(out->writes, 1);
}

TEST(CoreTest, SamplingPerSecondLevelAndMessage) {
  base::Time now = base::Time::FromUnix(1770286272, 0);
  auto out = std::make_shared<CountingWriter>();
  CoreConfig config;
  config.threshold = CoreLevel::kDebugLevel;
  config.output = out;
  // The lambda reads now by reference, so moving now forward below opens a new sampling interval.
  config.clock = [&] { return now; };
  auto core = Core::FromConfig(config);
  const auto none = [](json::Writer&) {};
  for (int i = 0; i < 450; ++i) core->Write(CoreLevel::kInfoLevel, "", nullptr, 0, none);
  EXPECT_EQ(out->writes, 103);  // 1..100, then 200, 300, 400
  // Another level and another message count on their own.
  for (int i = 0; i < 150; ++i) core->Write(CoreLevel::kWarnLevel, "", nullptr, 0, none);
  for (int i = 0; i < 150; ++i) core->Write(CoreLevel::kInfoLevel, "other", nullptr, 0, none);
  // WARN and the "other" message each pass 100 of 150 on their own counters, adding 200 to the
  // earlier 103.
  EXPECT_EQ(out->writes, 303);
  // A new interval starts over.
  now = base::Time::FromUnix(now.UnixSeconds() + 1, 1);
  for (int i = 0; i < 100; ++i) core->Write(CoreLevel::kInfoLevel, "", nullptr, 0, none);
  EXPECT_EQ(out->writes, 403);
}

TEST(CoreTest, FileCoreDoesNotSample) {
  auto out = std::make_shared<CountingWriter>();
  auto core = Core::OnWriter(out, CoreLevel::kDebugLevel);
  // 250 entries is more than a sampled core lets through within one second (101), so any sampling
  // would show.
  for (int i = 0; i < 250; ++i) core->Write(CoreLevel::kInfoLevel, "", nullptr, 0, [](json::Writer&) {});
  EXPECT_EQ(out->writes, 250);
}

TEST(CoreTest, OutputsByDestination) {
  Config c;
  c.Destination = kStdout;
  EXPECT_EQ(PrepareCoreConfig(c).output, StdoutWriter());
  c.Destination = kStderr;
  EXPECT_EQ(PrepareCoreConfig(c).output, StderrWriter());
  c.Destination = kMemory;
  EXPECT_EQ(PrepareCoreConfig(c).output, MemoryOutput());
  // Order 9 is normalized to FILE, which gets no core output either.
  for (const Destination& d : {kFile, kDiscard, Destination{9, "\"X\""}}) {
    c.Destination = d;
    EXPECT_EQ(PrepareCoreConfig(c).output, nullptr) << d.value;
  }
}

}  // namespace
}  // namespace logger
