// Drives the real COM automation wrapper from a script on standard input and
// prints one JSON line per command, for the Wine integration tests.
//
// Holders are named: objects (counted Objects) and values (call results). A
// holder keeps its own reference, as a ComPtr does, until it is released,
// cleared, replaced or dropped.
//
// Commands (one per line, words separated by blanks, "double quotes" allowed):
//   init | uninit | clsid <progid>
//   create <obj> <progid>          Automation::Create (query_failed when QueryInterface failed)
//   call|get|put <var> <obj> <member> [args]    args: s:<text> i:<int32> l:<int64> b:true|false d:<obj>
//   rawcall <var> <obj> <member> [args]         Automation::Invoke (method) on the object's raw reference
//   disp <obj> <var>               ObjectIn of a copy of the value (the value keeps its reference)
//   vdisp <obj> <from> <var>       the same, ObjectIn called on the held object <from>
//   copy <obj2> <obj>              a copy of the object (adds a reference)
//   value|string|val|date <var>    FormatValue, TextOf, PayloadOf, GetVariantDate(PayloadOf)
//   clear <var>                    the value becomes Empty (its object reference given up)
//   datebits <hex payload>         GetVariantDate of a raw payload
//   release <obj>                  Object::Reset (the count it reports); drop <name> destroys a holder
//   echo <text>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <nlohmann/json.hpp>

#include "common/base/format.h"
#include "common/base/utf8.h"
#include "src/microsoft/olewrapper/automation_service.h"
#include "src/microsoft/olewrapper/object.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/parse_ole_err.h"
#include "src/microsoft/olewrapper/value.h"
#include "src/microsoft/olewrapper/variant_date.h"

namespace {

using nlohmann::json;
using olewrapper::Argument;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) word += line[++i];
      else if (c == '"') quoted = false;
      else word += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

json ErrorJson(const base::Error& err) {
  json j = {{"ok", false}, {"text", err.Text()}, {"parsed", olewrapper::ParseOleErr(err).Text()}};
  if (const auto* ole = err.Find<olewrapper::OleError>()) j["hresult"] = ole->HResult();
  if (const auto* e = err.Find<olewrapper::ExcepInfoError>()) {
    j["excepinfo"] = {{"description", e->Description()}, {"source", e->Source()},
                      {"wcode", e->WCode()},             {"scode", e->SCode()},
                      {"text", e->Text()}};
  }
  return j;
}

class Driver {
 public:
  json Run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    json out = Execute(w);
    out["cmd"] = cmd;
    return out;
  }

 private:
  json Execute(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    auto arg = [&](size_t i) -> const std::string& {
      static const std::string empty;
      return i < w.size() ? w[i] : empty;
    };
    if (cmd == "init") {
      if (auto err = automation_.Initialize()) return ErrorJson(err);
      return {{"ok", true}};
    }
    if (cmd == "uninit") {
      automation_.Uninitialize();
      return {{"ok", true}};
    }
    if (cmd == "clsid") return ClsidJson(arg(1));
    if (cmd == "create") {
      base::Result<olewrapper::Object> made = automation_.Create(arg(2));
      if (!made.ok()) {
        json j = ErrorJson(made.error());
        j["query_failed"] = made.error().Find<olewrapper::NoDispatchError>() != nullptr;
        return j;
      }
      objects_[arg(1)] = std::move(made).value();
      return {{"ok", true}};
    }
    if (cmd == "call" || cmd == "get" || cmd == "put" || cmd == "rawcall") return CallJson(w);
    if (cmd == "disp" || cmd == "vdisp") {
      const olewrapper::Object* from = cmd == "disp" ? &unheld_ : FindObject(arg(2));
      const olewrapper::Value* source = FindValue(arg(cmd == "disp" ? 2 : 3));
      if (from == nullptr || source == nullptr) return {{"ok", false}, {"text", "no holder"}};
      // ObjectIn takes the value by value: the copy adds the reference the new holder keeps.
      olewrapper::Object& target = objects_[arg(1)];
      target = from->ObjectIn(*source);
      return {{"ok", true}, {"null", !target}};
    }
    if (cmd == "copy") {
      const olewrapper::Object* source = FindObject(arg(2));
      if (source == nullptr) return {{"ok", false}, {"text", "no object " + arg(2)}};
      objects_[arg(1)] = *source;
      return {{"ok", true}};
    }
    if (cmd == "release") {
      olewrapper::Object* object = FindObject(arg(1));
      if (object == nullptr) return {{"ok", false}, {"text", "no object"}};
      return {{"ok", true}, {"count", object->Reset()}};
    }
    if (cmd == "drop") {
      objects_.erase(arg(1));
      values_.erase(arg(1));
      return {{"ok", true}};
    }
    if (cmd == "datebits") {
      return DateJson(olewrapper::GetVariantDate(std::stoull(arg(1), nullptr, 16)));
    }
    if (cmd == "echo") return {{"ok", true}, {"text", arg(1)}};
    olewrapper::Value* v = FindValue(arg(1));
    if (v == nullptr) return {{"ok", false}, {"text", "no variant " + arg(1)}};
    return ValueJson(cmd, *v);
  }

  static json ClsidJson(const std::string& prog_id) {
    const std::u16string id = base::Utf8ToUtf16(prog_id);
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(reinterpret_cast<const wchar_t*>(id.c_str()), &clsid);
    if (FAILED(hr)) return {{"ok", false}, {"hresult", static_cast<uint32_t>(hr)}};
    wchar_t text[64];
    StringFromGUID2(clsid, text, 64);
    return {{"ok", true}, {"clsid", base::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text))}};
  }

  json CallJson(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    const olewrapper::Object* target = FindObject(w.size() > 2 ? w[2] : "");
    if (target == nullptr) return {{"ok", false}, {"text", "no object " + (w.size() > 2 ? w[2] : "")}};
    if (w.size() < 4) return {{"ok", false}, {"text", "no member"}};
    const std::string& member = w[3];
    olewrapper::Arguments args;
    for (size_t i = 4; i < w.size(); ++i) {
      auto a = ParseArgument(w[i]);
      if (!a) return {{"ok", false}, {"text", "bad argument " + w[i]}};
      args.push_back(*a);
    }
    base::Result<olewrapper::Value> r =
        cmd == "call"  ? target->Call(member, args)
        : cmd == "get" ? target->Get(member, args)
        : cmd == "put" ? target->Put(member, args)
                       : automation_.Invoke(target->raw(), olewrapper::CallKind::kMethod, member, args);
    if (!r.ok()) return ErrorJson(r.error());
    values_[w[1]] = std::move(r).value();
    return {{"ok", true}};
  }

  static json ValueJson(const std::string& cmd, olewrapper::Value& v) {
    if (cmd == "value") {
      const base::FmtValue f = olewrapper::FormatValue(v);
      return {{"ok", true}, {"type", f.type}, {"text", f.plain}};
    }
    if (cmd == "string") return {{"ok", true}, {"text", olewrapper::TextOf(v)}};
    const int64_t payload = olewrapper::PayloadOf(v);
    if (cmd == "val") {
      return {{"ok", true}, {"val", payload}, {"hex", base::Sprintf("%016X", static_cast<uint64_t>(payload))}};
    }
    if (cmd == "date") return DateJson(olewrapper::GetVariantDate(static_cast<uint64_t>(payload)));
    if (cmd == "clear") {
      v = olewrapper::Empty{};
      return {{"ok", true}};
    }
    return {{"ok", false}, {"text", "unknown command"}};
  }

  static json DateJson(const base::Result<base::Time>& r) {
    if (!r.ok()) return {{"ok", false}, {"text", r.error().Text()}};
    return {{"ok", true}, {"time", r->FormatRfc3339Nano()}, {"unix", r->UnixSeconds()}};
  }

  std::optional<Argument> ParseArgument(const std::string& a) {
    if (a.size() < 2 || a[1] != ':') return std::nullopt;
    const std::string v = a.substr(2);
    switch (a[0]) {
      case 's': return Argument(v);
      case 'i': return Argument(static_cast<int32_t>(std::stol(v)));
      case 'l': return Argument(static_cast<int64_t>(std::stoll(v)));
      case 'b': return Argument(v == "true");
      case 'd': {
        const olewrapper::Object* object = FindObject(v);
        if (object == nullptr) return std::nullopt;
        return Argument(object->raw());
      }
      default: return std::nullopt;
    }
  }

  olewrapper::Object* FindObject(const std::string& name) {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : &it->second;
  }
  olewrapper::Value* FindValue(const std::string& name) {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }

  olewrapper::AutomationService automation_;
  // No object, over the automation: what "disp" takes an object out of a value with.
  const olewrapper::Object unheld_{automation_};
  // Values before objects: holders go in reverse order at the end, but
  // tests release what they want explicitly before "uninit".
  std::map<std::string, olewrapper::Value> values_;
  std::map<std::string, olewrapper::Object> objects_;
};

}  // namespace

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  auto driver = std::make_unique<Driver>();
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto words = Split(line);
    if (words.empty()) continue;
    if (words[0] == "exit") break;
    std::cout << driver->Run(words).dump() << "\n" << std::flush;
  }
  // Holders still alive here are given up now; a script that wants them
  // released before "uninit" drops them itself.
  driver.reset();
  return 0;
}
