#pragma once
// The records written in the JSON layout and by LogEvent. Each field has a
// structured key (the JSON layout) and a JSON key (LogEvent in the text
// layout); they differ for identifiers ("Id" vs "ID" and the reverse).
// Empty texts, a zero Duration and absent references are left out.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "common/base/error.h"
#include "common/base/time.h"
#include "common/json/writer.h"

namespace logger {

// A value that writes itself as a structured object.
class StructuredValue {
 public:
  virtual ~StructuredValue() = default;
  // Adds its members to the object `w` has open.
  virtual void WriteStructured(json::Writer& w) const = 0;
  // Appends its JSON encoding; an error when it cannot be encoded.
  virtual base::Error AppendJson(std::string& out) const = 0;
  // Its form with field names ("%+v").
  virtual std::string Describe() const = 0;
};

// One value of an event's Data. A double that is not finite has no JSON
// encoding.
using DataValue = std::variant<std::nullptr_t, bool, int64_t, double, std::string,
                               std::shared_ptr<const StructuredValue>>;
using DataMap = std::map<std::string, DataValue>;

struct Error {
  std::string ID;          // structured "ID", JSON "Id"
  std::string Message;
  std::string Type;
  std::string StackTrace;
};

struct Event {
  base::Time Date;                          // always written
  std::string Source;
  std::string LogLevel;                     // key "Type"
  std::string Message;
  std::string ID;                           // key "Id"
  std::string Description;
  int64_t Duration = 0;
  std::shared_ptr<const logger::Error> Error;
  DataMap Data;                             // structured: each entry inside Event
  std::shared_ptr<const StructuredValue> Audit;
};

struct Resource {
  std::string ClientID;
  std::string PartnerID;
  std::string CorrelationID;
  std::string RequestID;
  std::string UserID;
  std::string CompanyID;
  std::string SiteID;
  std::string AgentID;
  std::string EndpointID;
};

struct Host {
  std::string Name;  // "HostName"
};

struct Service {
  std::string Name;
  std::string Version;
  std::string Owner;
  std::string BuildNumber;
  std::string CommitSHA;  // "CommitId"
  std::string BuildVersion;
  std::string Environment;
};

struct LogContent {
  logger::Event Event;
  logger::Resource Resource;
};

// The members "Event", "Host", "Service" and "Resource" of a JSON-layout
// entry, in that order, with the structured keys, added to the object `w` has open.
void WriteStructuredEntry(json::Writer& w, const LogContent& content, const Host& host,
                          const Service& service);

// `content` as compact JSON with the JSON keys; an error when a value has no
// JSON encoding.
base::Result<std::string> EncodeJson(const LogContent& content);

// `content` with its field names, the "%+v" form.
std::string DescribeWithFields(const LogContent& content);

}  // namespace logger
