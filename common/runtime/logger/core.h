#pragma once
// The structured JSON core behind the JSON layout: a level threshold, optional
// sampling and one output. Each entry is one JSON object on one line that
// starts with the short caller position under "Caller".

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/json/writer.h"
#include "common/runtime/logger/config.h"
#include "common/runtime/logger/writer.h"

namespace logger {

// The core's own levels; kDPanicLevel is the one just above error. It only writes.
enum class CoreLevel { kDebugLevel = 0, kInfoLevel, kWarnLevel, kErrorLevel, kDPanicLevel };
inline constexpr int kCoreLevelCount = 5;

// TRACE and DEBUG: debug; INFO: info; WARN: warn; ERROR: error; FATAL:
// dpanic; OFF and anything else: info.
CoreLevel CoreLevelFor(const LogLevel& level);

struct CoreConfig {
  CoreLevel threshold = CoreLevel::kInfoLevel;
  // STDOUT, STDERR, MEMORY ("memory://"); none for FILE and DISCARD.
  std::shared_ptr<Writer> output;
  // The sampler's clock; empty: base::Time::Now.
  base::Clock clock;
};

// The core settings for `config`.
CoreConfig PrepareCoreConfig(const Config& config);

// Per one-second interval, for each level and message, lets the first 100
// entries through and then every 100th. Messages share counters when their
// hashes collide.
class Sampler {
 public:
  Sampler();
  bool Allow(CoreLevel level, std::string_view message, const base::Time& now);

 private:
  struct Counter {
    std::atomic<int64_t> reset_at{0};
    std::atomic<uint64_t> count{0};
  };
  static constexpr int kBuckets = 256;
  std::unique_ptr<Counter[]> counters_;
};

class Core {
 public:
  // Writes the entry members after "Caller" into the open object.
  using Fields = std::function<void(json::Writer&)>;

  // The core of a FILE logger: on `writer`, without sampling.
  static std::shared_ptr<Core> OnWriter(std::shared_ptr<Writer> writer, CoreLevel threshold);
  // The core of any other destination: from `config`, with sampling.
  static std::shared_ptr<Core> FromConfig(const CoreConfig& config);

  bool Enabled(CoreLevel level) const { return level >= threshold_; }
  // One entry with `message` (used for sampling only; the layout's entries
  // carry it inside their fields), written in one call.
  void Write(CoreLevel level, std::string_view message, const char* file, int line, const Fields& fields);
  base::Error Sync();

 private:
  Core(std::shared_ptr<Writer> output, CoreLevel threshold, bool sampled, base::Clock clock);

  std::shared_ptr<Writer> output_;
  CoreLevel threshold_;
  std::unique_ptr<Sampler> sampler_;
  base::Clock clock_;
};

}  // namespace logger
