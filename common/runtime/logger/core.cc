/*
 * Maps logger levels to the JSON core's levels, builds core settings from a logger configuration,
 * and writes each entry as one JSON object on one line. Core::Write filters by threshold, then, on
 * sampled cores, asks the Sampler, whose counters are split by level and message hash and restart
 * every second. The whole line then goes to the output in a single Write call. OnWriter makes
 * unsampled cores and FromConfig sampled ones.
 */
#include "common/runtime/logger/core.h"

#include <string>

#include "common/runtime/logger/caller.h"
#include "common/runtime/logger/clock.h"

namespace logger {
namespace {

constexpr int kFirst = 100;
constexpr int kThereafter = 100;
constexpr int64_t kTickNanos = 1000000000;

// 32-bit FNV-1a over the message bytes; only its remainder modulo kBuckets is used, to pick a
// counter.
uint32_t Fnv32a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

CoreLevel CoreLevelFor(const LogLevel& level) {
  if (level == kTrace || level == kDebug) return CoreLevel::kDebugLevel;
  if (level == kInfo) return CoreLevel::kInfoLevel;
  if (level == kWarn) return CoreLevel::kWarnLevel;
  if (level == kError) return CoreLevel::kErrorLevel;
  if (level == kFatal) return CoreLevel::kDPanicLevel;
  return CoreLevel::kInfoLevel;
}

CoreConfig PrepareCoreConfig(const Config& config) {
  CoreConfig core;
  core.threshold = CoreLevelFor(config.LogLevel);
  const Destination d = Normalized(config.Destination);
  // FILE, DISCARD and any order that Normalized turns into FILE leave output empty, so Write on
  // such a core returns at once.
  if (d == kStdout) core.output = StdoutWriter();
  else if (d == kStderr) core.output = StderrWriter();
  else if (d == kMemory) core.output = MemoryOutput();
  core.clock = config.Clock;
  return core;
}

Sampler::Sampler() : counters_(new Counter[kCoreLevelCount * kBuckets]) {}

bool Sampler::Allow(CoreLevel level, std::string_view message, const base::Time& now) {
  // One row of kBuckets counters per level: level 1 with hash % 256 == 7 uses counter 263.
  Counter& c = counters_[static_cast<int>(level) * kBuckets + Fnv32a(message) % kBuckets];
  const int64_t t = now.UnixNanos();
  uint64_t n;
  int64_t reset_at = c.reset_at.load();
  // While the interval is open the count goes on. Otherwise only one thread wins the exchange and
  // restarts at 1; a loser has seen reset_at moved and counts within the new interval.
  if (reset_at > t) {
    n = c.count.fetch_add(1) + 1;
  } else if (c.reset_at.compare_exchange_strong(reset_at, t + kTickNanos)) {
    // This entry opens a new interval.
    c.count.store(1);
    n = 1;
  } else {
    n = c.count.fetch_add(1) + 1;
  }
  // With both limits at 100, entries 1 to 100 pass, then 200, 300 and so on, so 450 calls let 103
  // through.
  return n <= kFirst || (n - kFirst) % kThereafter == 0;
}

Core::Core(std::shared_ptr<Writer> output, CoreLevel threshold, bool sampled, base::Clock clock)
    : output_(std::move(output)), threshold_(threshold), sampler_(sampled ? new Sampler : nullptr),
      clock_(std::move(clock)) {}

std::shared_ptr<Core> Core::OnWriter(std::shared_ptr<Writer> writer, CoreLevel threshold) {
  return std::shared_ptr<Core>(new Core(std::move(writer), threshold, false, {}));
}

std::shared_ptr<Core> Core::FromConfig(const CoreConfig& config) {
  return std::shared_ptr<Core>(new Core(config.output, config.threshold, true, config.clock));
}

void Core::Write(CoreLevel level, std::string_view message, const char* file, int line,
                 const Fields& fields) {
  if (!Enabled(level) || !output_) return;
  // The sampler uses the core's clock, so an injected clock drives the intervals.
  if (sampler_ && !sampler_->Allow(level, message, Now(clock_))) return;
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("Caller").String(JsonCaller(file, line));
  fields(w);
  w.EndObject();
  out += '\n';
  static_cast<void>(output_->Write(out));  // write failures are not reported
}

base::Error Core::Sync() { return output_ ? output_->Sync() : base::Error(); }

}  // namespace logger
