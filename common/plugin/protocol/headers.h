#pragma once
// Header maps of the plugin protocol: a name maps to its list of values.
// Names compare exactly; request names arrive in canonical form.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

using HeaderKey = std::string;

// Header names the agent and the plugin exchange.
inline constexpr std::string_view kHeaderTaskInput = "Vantorel-Plugin-Task-Input";
inline constexpr std::string_view kHeaderRequestId = "X-Request-Id";
inline constexpr std::string_view kHeaderExecutionTimeout = "Plugin-Execution-Timeout";
inline constexpr std::string_view kHeaderContentType = "Content-Type";
inline constexpr std::string_view kHeaderBrokerPath = "Vantorel-Plugin-Broker-Path";
inline constexpr std::string_view kHeaderPersistData = "Vantorel-Plugin-Persist-Data";
inline constexpr std::string_view kHeaderErrorCode = "Vantorel-Plugin-Error-Code";

// The broker path of every error reply, the server's own and the routes'.
inline constexpr std::string_view kErrorsBrokerPath = "/errors";

class Headers {
 public:
  using Map = std::map<HeaderKey, std::vector<std::string>, std::less<>>;

  Headers() = default;
  Headers(std::initializer_list<Map::value_type> entries) : entries_(entries) {}

  // The first value; empty when the key is absent or has no values.
  std::string GetKeyValue(std::string_view key) const;
  // All values; empty when the key is absent.
  std::vector<std::string> GetKeyValues(std::string_view key) const;
  // Replace the entry with one value / with the given values.
  void SetKeyValue(std::string_view key, std::string value);
  void SetKeyValues(std::string_view key, std::vector<std::string> values);
  // Appends one value to the entry, creating it when absent.
  void AddKeyValue(std::string_view key, std::string value);
  // Whether the entry exists, even with an empty list.
  bool Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }
  void Remove(std::string_view key);

  const Map& entries() const { return entries_; }
  Map::const_iterator begin() const { return entries_.begin(); }
  Map::const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  bool operator==(const Headers& other) const = default;

 private:
  Map entries_;
};

}  // namespace protocol
