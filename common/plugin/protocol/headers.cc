/*
 * Implements Headers over a std::map with a transparent comparator, so lookups by string_view need
 * no temporary key; names compare byte for byte, so "x-request-id" misses "X-Request-Id".
 */
#include "common/plugin/protocol/headers.h"

namespace protocol {

std::string Headers::GetKeyValue(std::string_view key) const {
  auto it = entries_.find(key);
  // A key present with an empty list reads as an empty string, the same as a missing key.
  if (it == entries_.end() || it->second.empty()) return {};
  return it->second.front();
}

std::vector<std::string> Headers::GetKeyValues(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  return it->second;
}

void Headers::SetKeyValue(std::string_view key, std::string value) {
  SetKeyValues(key, {std::move(value)});
}

void Headers::SetKeyValues(std::string_view key, std::vector<std::string> values) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(HeaderKey(key), std::move(values));
  } else {
    it->second = std::move(values);
  }
}

void Headers::AddKeyValue(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  // emplace runs only when the key is absent, so an existing list keeps its values and order and
  // the new one goes last.
  if (it == entries_.end()) it = entries_.emplace(HeaderKey(key), std::vector<std::string>{}).first;
  it->second.push_back(std::move(value));
}

void Headers::Remove(std::string_view key) {
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

}  // namespace protocol
