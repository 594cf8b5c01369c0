#include "common/runtime/logger/config.h"

#include <nlohmann/json.hpp>

#include "common/json/writer.h"
#include "common/runtime/util/path.h"
#include "common/runtime/util/process.h"

namespace logger {
namespace {

void ReadText(const nlohmann::json& j, const char* key, std::string& field) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) field = it->get<std::string>();
}

void ReadInt(const nlohmann::json& j, const char* key, int& field) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) field = it->get<int>();
}

}  // namespace

std::string ConfigToJson(const Config& c) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("name").String(c.Name);
  w.Key("filename").String(c.FileName);
  w.Key("maxsize").Int(c.MaxSize);
  w.Key("maxage").Int(c.MaxAge);
  w.Key("maxbackups").Int(c.MaxBackups);
  w.Key("servicename").String(c.ServiceName);
  w.Key("serviceversion").String(c.ServiceVersion);
  w.Key("serviceowner").String(c.ServiceOwner);
  w.Key("commitid").String(c.CommitSHA);
  w.Key("buildnumber").String(c.BuildNumber);
  w.Key("buildversion").String(c.BuildVersion);
  w.Key("environment").String(c.CurrentEnvironment);
  w.Key("filler").String(c.Filler);
  // A level without a value (never set) has no JSON form of its own.
  w.Key("logLevel").Raw(c.LogLevel.value.empty() ? std::string_view("\"\"") : c.LogLevel.value);
  w.Key("destination").Raw(c.Destination.value.empty() ? std::string_view("\"\"") : c.Destination.value);
  w.Key("format").String(c.LogFormat);
  w.EndObject();
  return out;
}

base::Result<Config> ConfigFromJson(std::string_view text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end());
    if (!j.is_object()) return {{}, base::NewError("logger config: not a JSON object")};
    Config c;
    ReadText(j, "name", c.Name);
    ReadText(j, "filename", c.FileName);
    ReadInt(j, "maxsize", c.MaxSize);
    ReadInt(j, "maxage", c.MaxAge);
    ReadInt(j, "maxbackups", c.MaxBackups);
    ReadText(j, "servicename", c.ServiceName);
    ReadText(j, "serviceversion", c.ServiceVersion);
    ReadText(j, "serviceowner", c.ServiceOwner);
    ReadText(j, "commitid", c.CommitSHA);
    ReadText(j, "buildnumber", c.BuildNumber);
    ReadText(j, "buildversion", c.BuildVersion);
    ReadText(j, "environment", c.CurrentEnvironment);
    ReadText(j, "filler", c.Filler);
    if (auto it = j.find("logLevel"); it != j.end()) c.LogLevel = LogLevelFromJson(it->dump());
    if (auto it = j.find("destination"); it != j.end()) c.Destination = DestinationFromJson(it->dump());
    ReadText(j, "format", c.LogFormat);
    return {std::move(c), {}};
  } catch (const nlohmann::json::exception& e) {
    return {{}, base::NewError(std::string("logger config: ") + e.what())};
  }
}

std::string DeriveFileName(Config& config) {
  if (!config.FileName.empty()) return config.FileName;
  const std::string process = util::ProcessName();
  const std::string name = config.Name.empty() ? process : config.Name;
  std::string base = process;
  if (name != process) {
    base += '-';
    for (char c : name) {
      if (c != ' ') base += c;
    }
  }
  base += ".log";
  config.FileName = util::JoinPath(util::ProcessDir(), base);
  return config.FileName;
}

}  // namespace logger
