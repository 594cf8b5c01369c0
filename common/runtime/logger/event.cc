/*
 * Turns a log entry into three forms: members written through json::Writer for the structured
 * core, a standalone JSON object built as text by EncodeJson, and a labelled description of every
 * field. Both JSON forms leave out empty strings and a zero Duration; the description prints
 * everything. Data values are a variant dispatched with std::visit, and nested values render
 * themselves through WriteStructured, AppendJson or Describe. The structured form puts Data
 * members straight into Event, spells Resource keys with "Id" and adds Host and Service; the text
 * form nests Data under its own key, spells them "ID" and fails on non-finite numbers.
 */
#include "common/runtime/logger/event.h"

#include <charconv>
#include <cmath>

#include "common/base/format.h"

namespace logger {
namespace {

void OptString(json::Writer& w, std::string_view key, std::string_view value) {
  if (!value.empty()) w.Key(key).String(value);
}

// Numbers as JSON encoders of this system print them: shortest digits,
// exponent form below 1e-6 and from 1e21 on, with a short exponent ("1e-7").
std::string NumberText(double v) {
  char buf[64];
  const double a = std::fabs(v);
  // Zero stays "0"; 5e-7 and 1e21 take the exponent form, while 1e-6 and 1e20 are printed in full.
  const bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  const auto res = std::to_chars(buf, buf + sizeof buf, v,
                                 exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, res.ptr);
  const size_t n = s.size();
  // to_chars writes at least two exponent digits; a leading zero of a negative exponent is
  // dropped. Exponents at or above 21 never have one.
  if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);  // e-07 -> e-7
  return s;
}

void StructuredValueOf(json::Writer& w, const DataValue& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          w.Null();
        } else if constexpr (std::is_same_v<T, bool>) {
          w.Bool(x);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          w.Int(x);
        } else if constexpr (std::is_same_v<T, double>) {
          // Non-finite numbers have no JSON form; the structured writer spells them out.
          if (std::isfinite(x)) {
            w.Raw(NumberText(x));
          } else {
            // The structured form keeps the entry by writing these as strings instead of failing.
            w.String(std::isnan(x) ? "NaN" : (x > 0 ? "+Inf" : "-Inf"));
          }
        } else if constexpr (std::is_same_v<T, std::string>) {
          w.String(x);
        } else {
          // A null pointer is written as null; otherwise the braces come from here and
          // WriteStructured adds only the members.
          if (x) {
            w.BeginObject();
            x->WriteStructured(w);
            w.EndObject();
          } else {
            w.Null();
          }
        }
      },
      v);
}

base::Error JsonValueOf(std::string& out, const DataValue& v) {
  return std::visit(
      [&](const auto& x) -> base::Error {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(x)) {
            // The text encoder refuses NaN and infinities, and the error ends the whole encoding.
            return base::NewError("json: unsupported value: " + base::Sprintf("%v", x));
          }
          out += NumberText(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          json::AppendString(out, x);
        } else {
          if (!x) {
            out += "null";
          } else {
            // The nested value appends its complete JSON itself; no braces are added here.
            return x->AppendJson(out);
          }
        }
        return {};
      },
      v);
}

std::string DescribeValue(const DataValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return "<nil>";
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const StructuredValue>>) {
          return x ? x->Describe() : "<nil>";
        } else {
          // Booleans, integers, doubles and strings use the %v form.
          return base::Sprintf("%v", x);
        }
      },
      v);
}

void WriteStructuredEvent(json::Writer& w, const Event& e) {
  w.BeginObject();
  std::string date;
  // The date is always written, in UTC with nanosecond precision.
  e.Date.ToUtc().AppendRfc3339Nano(date);
  w.Key("Date").String(date);
  OptString(w, "Source", e.Source);
  OptString(w, "Type", e.LogLevel);
  OptString(w, "Message", e.Message);
  OptString(w, "Id", e.ID);
  OptString(w, "Description", e.Description);
  if (e.Duration != 0) w.Key("Duration").Int(e.Duration);
  if (e.Error) {
    w.Key("Error").BeginObject();
    OptString(w, "ID", e.Error->ID);
    OptString(w, "Message", e.Error->Message);
    OptString(w, "Type", e.Error->Type);
    OptString(w, "StackTrace", e.Error->StackTrace);
    w.EndObject();
  }
  // Data members sit in the Event object beside the fixed members, not under a "Data" key.
  for (const auto& [key, value] : e.Data) {
    w.Key(key);
    StructuredValueOf(w, value);
  }
  if (e.Audit) {
    w.Key("Audit").BeginObject();
    e.Audit->WriteStructured(w);
    w.EndObject();
  }
  w.EndObject();
}

void WriteStructuredResource(json::Writer& w, const Resource& r) {
  w.BeginObject();
  OptString(w, "ClientId", r.ClientID);
  OptString(w, "PartnerId", r.PartnerID);
  OptString(w, "CorrelationId", r.CorrelationID);
  OptString(w, "UserId", r.UserID);
  OptString(w, "CompanyId", r.CompanyID);
  OptString(w, "SiteId", r.SiteID);
  OptString(w, "AgentId", r.AgentID);
  OptString(w, "EndpointId", r.EndpointID);
  OptString(w, "RequestId", r.RequestID);
  w.EndObject();
}

void WriteService(json::Writer& w, const Service& s) {
  w.BeginObject();
  OptString(w, "Name", s.Name);
  OptString(w, "Version", s.Version);
  OptString(w, "Owner", s.Owner);
  OptString(w, "BuildNumber", s.BuildNumber);
  OptString(w, "CommitId", s.CommitSHA);
  OptString(w, "BuildVersion", s.BuildVersion);
  OptString(w, "Environment", s.Environment);
  w.EndObject();
}

// The first key of an object clears `first`; each later one is preceded by a comma. Every object
// level keeps its own flag.
void AppendKey(std::string& out, bool& first, std::string_view key) {
  if (!first) out += ',';
  first = false;
  json::AppendString(out, key);
  out += ':';
}

void AppendOpt(std::string& out, bool& first, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  AppendKey(out, first, key);
  json::AppendString(out, value);
}

base::Error AppendJsonEvent(std::string& out, const Event& e) {
  bool first = true;
  out += '{';
  // Date is always first, so every later key gets a comma.
  AppendKey(out, first, "Date");
  std::string date;
  e.Date.ToUtc().AppendRfc3339Nano(date);
  json::AppendString(out, date);
  AppendOpt(out, first, "Source", e.Source);
  AppendOpt(out, first, "Type", e.LogLevel);
  AppendOpt(out, first, "Message", e.Message);
  AppendOpt(out, first, "Id", e.ID);
  AppendOpt(out, first, "Description", e.Description);
  if (e.Duration != 0) {
    AppendKey(out, first, "Duration");
    out += std::to_string(e.Duration);
  }
  if (e.Error) {
    AppendKey(out, first, "Error");
    bool inner = true;
    out += '{';
    AppendOpt(out, inner, "Id", e.Error->ID);
    AppendOpt(out, inner, "Message", e.Error->Message);
    AppendOpt(out, inner, "Type", e.Error->Type);
    AppendOpt(out, inner, "StackTrace", e.Error->StackTrace);
    out += '}';
  }
  if (!e.Data.empty()) {
    AppendKey(out, first, "Data");
    bool inner = true;
    out += '{';
    for (const auto& [key, value] : e.Data) {
      AppendKey(out, inner, key);
      // On error EncodeJson returns only the error, and the partly built text is dropped.
      if (base::Error err = JsonValueOf(out, value)) return err;
    }
    out += '}';
  }
  if (e.Audit) {
    AppendKey(out, first, "Audit");
    if (base::Error err = e.Audit->AppendJson(out)) return err;
  }
  out += '}';
  return {};
}

void AppendJsonResource(std::string& out, const Resource& r) {
  bool first = true;
  out += '{';
  // The key order differs from the structured form: RequestID comes right after CorrelationID.
  AppendOpt(out, first, "ClientID", r.ClientID);
  AppendOpt(out, first, "PartnerID", r.PartnerID);
  AppendOpt(out, first, "CorrelationID", r.CorrelationID);
  AppendOpt(out, first, "RequestID", r.RequestID);
  AppendOpt(out, first, "UserID", r.UserID);
  AppendOpt(out, first, "CompanyID", r.CompanyID);
  AppendOpt(out, first, "SiteID", r.SiteID);
  AppendOpt(out, first, "AgentID", r.AgentID);
  AppendOpt(out, first, "EndpointID", r.EndpointID);
  out += '}';
}

// The time's default printed form: "2006-01-02 15:04:05.999999999 +0000 UTC".
std::string DescribeTime(const base::Time& t) {
  // Index 10 is the 'T' after the ten-character date; the 'Z' is removed and the offset and zone
  // appended, so "2026-02-05T10:11:12.5Z" becomes "2026-02-05 10:11:12.5 +0000 UTC".
  std::string rfc = t.ToUtc().FormatRfc3339Nano();  // ...T15:04:05[.fff]Z
  rfc[10] = ' ';
  rfc.pop_back();
  return rfc + " +0000 UTC";
}

}  // namespace

// Writes members only, into the object the core opened after "Caller"; Host holds just HostName,
// left out when empty.
void WriteStructuredEntry(json::Writer& w, const LogContent& content, const Host& host,
                          const Service& service) {
  w.Key("Event");
  WriteStructuredEvent(w, content.Event);
  w.Key("Host").BeginObject();
  OptString(w, "HostName", host.Name);
  w.EndObject();
  w.Key("Service");
  WriteService(w, service);
  w.Key("Resource");
  WriteStructuredResource(w, content.Resource);
}

// Only Event and Resource are encoded; Host and Service are absent from this form.
base::Result<std::string> EncodeJson(const LogContent& content) {
  std::string out = "{\"Event\":";
  if (base::Error err = AppendJsonEvent(out, content.Event)) return err;
  out += ",\"Resource\":";
  AppendJsonResource(out, content.Resource);
  out += '}';
  return out;
}

// Every field appears even when empty, with <nil> for an absent Error or Audit; Data entries are
// joined by single spaces.
std::string DescribeWithFields(const LogContent& content) {
  const Event& e = content.Event;
  std::string error = "<nil>";
  if (e.Error) {
    error = "&{ID:" + e.Error->ID + " Message:" + e.Error->Message + " Type:" + e.Error->Type +
            " StackTrace:" + e.Error->StackTrace + "}";
  }
  std::string data = "map[";
  bool first = true;
  for (const auto& [key, value] : e.Data) {
    if (!first) data += ' ';
    first = false;
    data += key + ":" + DescribeValue(value);
  }
  data += ']';
  const Resource& r = content.Resource;
  return "{Event:{Date:" + DescribeTime(e.Date) + " Source:" + e.Source + " LogLevel:" + e.LogLevel +
         " Message:" + e.Message + " ID:" + e.ID + " Description:" + e.Description +
         " Duration:" + std::to_string(e.Duration) + " Error:" + error + " Data:" + data +
         " Audit:" + (e.Audit ? e.Audit->Describe() : std::string("<nil>")) + "} Resource:{ClientID:" +
         r.ClientID + " PartnerID:" + r.PartnerID + " CorrelationID:" + r.CorrelationID +
         " RequestID:" + r.RequestID + " UserID:" + r.UserID + " CompanyID:" + r.CompanyID +
         " SiteID:" + r.SiteID + " AgentID:" + r.AgentID + " EndpointID:" + r.EndpointID + "}}";
}

}  // namespace logger
