#pragma once
// The record of what the simulated agent saw: objects created and destroyed,
// members called with their arguments and outcomes. Each event is one JSON
// line, appended to the journal file (when there is one) as it happens, and
// kept in memory for tests in the same process.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wua_sim {

class Journal {
 public:
  // `path` empty: memory only.
  explicit Journal(std::string path = "") : path_(std::move(path)) {}

  // Adds "seq" and writes the event.
  void Write(nlohmann::json event);
  std::vector<nlohmann::json> Events() const;
  // Whether events are kept in memory (on by default); benchmarks of large
  // scenarios turn it off so that the journal does not dominate the heap.
  void KeepEvents(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = keep;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  mutable std::mutex mutex_;
  uint64_t seq_ = 0;
  bool keep_ = true;
  std::vector<nlohmann::json> events_;
};

}  // namespace wua_sim
