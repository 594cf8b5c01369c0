#include "tests/wua_simulator/model/journal.h"

#include <cstdio>

namespace wua_sim {

void Journal::Write(nlohmann::json event) {
  std::lock_guard<std::mutex> lock(mutex_);
  event["seq"] = ++seq_;
  if (!path_.empty()) {
    // Opened per line so that every line is on disk at once, whatever
    // happens to the process afterwards.
    if (std::FILE* f = std::fopen(path_.c_str(), "ab")) {
      const std::string line = event.dump() + "\n";
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }
  if (keep_) events_.push_back(std::move(event));
}

std::vector<nlohmann::json> Journal::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

}  // namespace wua_sim
