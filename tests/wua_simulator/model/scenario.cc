/*
 * Turns scenario JSON into a Scenario: FromFile reads the file's bytes, FromText parses them
 * without exceptions, and FromJson walks the top-level keys, handing updates, history entries,
 * results, properties and faults to the readers in the anonymous namespace. Each reader fills a
 * struct whose defaults stand for absent keys and returns the first error it meets, which ends the
 * whole read. Type errors that nlohmann::json throws while reading, such as a non-string "id", are
 * caught in FromJson and returned as errors prefixed "scenario: ".
 */
#include "tests/wua_simulator/model/scenario.h"

#include <fstream>
#include <sstream>

namespace wua_sim {
namespace {

using nlohmann::json;

// Every message starts with "scenario: " and ends with the offending JSON, so a report shows both
// what was expected and what was found.
base::Error Bad(const std::string& what, const json& j) {
  return base::NewError("scenario: " + what + ": " + j.dump());
}

// A date as an RFC 3339 UTC text or as an automation date number.
base::Error ReadDate(const json& j, const char* key, double* out) {
  // An absent key leaves *out at its default (0 for the specs' dates) and is no error.
  if (!j.contains(key)) return {};
  const json& v = j[key];
  // A number is taken as an automation date as it stands; a string must be RFC 3339 UTC, so
  // "1900-01-01T12:00:00Z" becomes 2.5.
  if (v.is_number()) {
    *out = v.get<double>();
    return {};
  }
  if (v.is_string()) {
    if (auto days = AutomationDateFromRfc3339(v.get<std::string>())) {
      *out = *days;
      return {};
    }
  }
  // Any other JSON type, or a string that does not parse, fails with the key's name.
  return Bad(std::string("bad date in \"") + key + "\"", v);
}

base::Error ReadResult(const json& j, ResultSpec* out) {
  if (!j.is_object()) return Bad("result must be an object", j);
  // Absent keys keep what *out already holds, so a freshly emplaced ResultSpec stays hresult 0
  // with result code 2 unless the JSON says otherwise.
  if (j.contains("hresult")) {
    auto code = ParseCode(j["hresult"]);
    // Texts with and without the 0x prefix, "0x80240022" and "80240022", both give 0x80240022, as
    // the tests check.
    if (!code) return Bad("bad hresult", j);
    out->hresult = *code;
  }
  out->result_code = j.value("result_code", out->result_code);
  out->reboot_required = j.value("reboot_required", out->reboot_required);
  return {};
}

base::Error ReadProperties(const json& j, std::map<std::string, Value>* out) {
  if (!j.is_object()) return Bad("properties must be an object", j);
  // Entries are added to what *out already holds, and a key already there is overwritten. The
  // first value Value::FromJson rejects ends the read, with the entries before it kept.
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto value = Value::FromJson(it.value());
    if (!value) return Bad("bad value of property " + it.key(), it.value());
    (*out)[it.key()] = *value;
  }
  return {};
}

base::Error ReadFaults(const json& j, std::vector<Fault>* out) {
  if (!j.is_array()) return Bad("faults must be a list", j);
  // Faults before a rejected one have already been appended when its error is returned.
  for (const json& f : j) {
    auto fault = Fault::FromJson(f);
    if (fault.error()) return fault.error();
    out->push_back(fault.value());
  }
  return {};
}

std::vector<std::string> Strings(const json& j, const char* key) {
  std::vector<std::string> out;
  // An absent key gives an empty list; a non-string element makes get throw, which FromJson turns
  // into an error.
  if (j.contains(key)) {
    for (const json& s : j[key]) out.push_back(s.get<std::string>());
  }
  return out;
}

base::Error ReadUpdate(const json& j, UpdateSpec* u) {
  // Only "id" is required; every other key falls back to the UpdateSpec default or to an empty
  // value.
  if (!j.is_object() || !j.contains("id")) return Bad("an update needs an \"id\"", j);
  u->id = j["id"].get<std::string>();
  u->revision = j.value("revision", u->revision);
  u->title = j.value("title", "");
  u->description = j.value("description", "");
  u->installed = j.value("installed", false);
  u->kb_article_ids = Strings(j, "kb");
  u->security_bulletin_ids = Strings(j, "bulletins");
  u->msrc_severity = j.value("severity", "");
  // Each category must be a JSON object, since value() throws on other types; its absent fields
  // become empty strings.
  if (j.contains("categories")) {
    for (const json& c : j["categories"]) {
      u->categories.push_back({c.value("id", ""), c.value("name", ""), c.value("type", "")});
    }
  }
  if (auto err = ReadDate(j, "last_deployment_change", &u->last_deployment_change)) return err;
  u->reboot_behavior = j.value("reboot_behavior", 0);
  u->browse_only = j.value("browse_only", false);
  u->eula_accepted = j.value("eula_accepted", true);
  u->reboot_required = j.value("reboot_required", false);
  u->is_hidden = j.value("hidden", false);
  u->type = j.value("type", u->type);
  // download and install stay empty when absent, so a missing per-update result can be told apart
  // from one given explicitly.
  if (j.contains("download")) {
    u->download.emplace();
    if (auto err = ReadResult(j["download"], &*u->download)) return err;
  }
  if (j.contains("install")) {
    u->install.emplace();
    if (auto err = ReadResult(j["install"], &*u->install)) return err;
  }
  if (j.contains("properties")) {
    if (auto err = ReadProperties(j["properties"], &u->properties)) return err;
  }
  // Faults are read last, so their error, if any, is the reader's result.
  if (j.contains("faults")) return ReadFaults(j["faults"], &u->faults);
  return {};
}

base::Error ReadHistory(const json& j, HistorySpec* h) {
  if (!j.is_object()) return Bad("a history entry must be an object", j);
  h->update_id = j.value("update_id", "");
  h->revision = j.value("revision", h->revision);
  h->title = j.value("title", "");
  h->description = j.value("description", "");
  if (auto err = ReadDate(j, "date", &h->date)) return err;
  h->result_code = j.value("result_code", h->result_code);
  h->operation = j.value("operation", h->operation);
  // Unlike ReadResult, an hresult that does not parse is no error here: it becomes 0.
  if (j.contains("hresult")) h->hresult = ParseCode(j["hresult"]).value_or(0);
  h->client_application_id = j.value("client_application_id", "");
  h->service_id = j.value("service_id", "");
  if (j.contains("properties")) {
    if (auto err = ReadProperties(j["properties"], &h->properties)) return err;
  }
  if (j.contains("faults")) return ReadFaults(j["faults"], &h->faults);
  return {};
}

}  // namespace

base::Result<Scenario> Scenario::FromJson(const json& j) {
  Scenario s;
  if (!j.is_object()) return Bad("must be an object", j);
  s.name = j.value("name", "");
  // The try covers every reader, catching the nlohmann::json exceptions their get and value calls
  // throw on mistyped values.
  try {
    for (const json& u : j.value("updates", json::array())) {
      // The spec is appended first and filled in place; on an error the whole Scenario is dropped,
      // so a half-read entry never escapes.
      s.updates.emplace_back();
      if (auto err = ReadUpdate(u, &s.updates.back())) return err;
    }
    for (const json& h : j.value("history", json::array())) {
      s.history.emplace_back();
      if (auto err = ReadHistory(h, &s.history.back())) return err;
    }
    if (j.contains("download")) {
      if (auto err = ReadResult(j["download"], &s.download)) return err;
    }
    if (j.contains("install")) {
      if (auto err = ReadResult(j["install"], &s.install)) return err;
    }
    s.registered_services = Strings(j, "registered_services");
    if (j.contains("properties")) {
      const json& p = j["properties"];
      // "properties" maps class names to objects of members; indexing s.properties creates the
      // class's entry before its members are read.
      for (auto it = p.begin(); it != p.end(); ++it) {
        if (auto err = ReadProperties(it.value(), &s.properties[it.key()])) return err;
      }
    }
    if (j.contains("faults")) {
      if (auto err = ReadFaults(j["faults"], &s.faults)) return err;
    }
  } catch (const json::exception& e) {
    return base::NewError(std::string("scenario: ") + e.what());
  }
  return s;
}

base::Result<Scenario> Scenario::FromText(const std::string& text) {
  // With exceptions off, bad text yields a discarded value, so "[" gives "not valid JSON" instead
  // of throwing.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return base::NewError("scenario: not valid JSON");
  return FromJson(j);
}

base::Result<Scenario> Scenario::FromFile(const std::string& path) {
  // The whole file is read unchanged in binary mode and parsed as one text.
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::NewError("scenario: cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(text.str());
}

}  // namespace wua_sim
