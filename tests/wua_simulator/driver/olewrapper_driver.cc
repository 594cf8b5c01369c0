// Drives the real COM automation wrapper from a script on standard input and
// prints one JSON line per command, for the Wine integration tests.
//
// Commands (one per line, words separated by blanks, "double quotes" allowed):
//   init | uninit | clsid <progid>
//   create <obj> <progid>          CreateObject, ToIDispatch(IID_IDispatch), the Unknown released
//   convert <obj> <progid>         CreateObject, ConvertToIDispatch
//   call|get|put <var> <obj> <member> [args]    args: s:<text> i:<int32> l:<int64> b:true|false d:<obj>
//   rawcall <var> <obj> <member> [args]         OleUtil::CallMethod on the object's raw reference
//   disp <obj> <var>               Variant::ToIDispatch
//   vdisp <obj> <var_self> <var>   ConvertVariantToIDispatch of <var>, called on <var_self>
//   value|string|val|date|clear <var>
//   datebits <hex payload>         GetVariantDate of a raw payload
//   release <obj>                  Dispatch::Release; drop <name> destroys a holder
//   echo <text>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <nlohmann/json.hpp>

#include "common/base/format.h"
#include "common/base/utf8.h"
#include "src/microsoft/olewrapper/parse_ole_err.h"
#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/ole_service.h"
#include "src/microsoft/olewrapper/ole_util_service.h"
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
  json j = {{"ok", false}, {"text", err.Text()}, {"parsed", errors::ParseOleErr(err).Text()}};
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
      if (auto err = ole_.CoInitializeEx()) return ErrorJson(err);
      return {{"ok", true}};
    }
    if (cmd == "uninit") {
      ole_.CoUninitialize();
      return {{"ok", true}};
    }
    if (cmd == "clsid") {
      const std::u16string id = base::Utf8ToUtf16(arg(1));
      CLSID clsid;
      const HRESULT hr = CLSIDFromProgID(reinterpret_cast<const wchar_t*>(id.c_str()), &clsid);
      if (FAILED(hr)) return {{"ok", false}, {"hresult", static_cast<uint32_t>(hr)}};
      wchar_t text[64];
      StringFromGUID2(clsid, text, 64);
      return {{"ok", true}, {"clsid", base::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text))}};
    }
    if (cmd == "create" || cmd == "convert") {
      auto unknown = util_.CreateObject(arg(2));
      if (unknown.error) return ErrorJson(unknown.error);
      auto dispatch = cmd == "create" ? unknown.value->ToIDispatch(olewrapper::kIidIDispatch)
                                      : unknown.value->ConvertToIDispatch();
      unknown.value->Release();
      if (dispatch.error) return ErrorJson(dispatch.error);
      objects_[arg(1)] = std::move(dispatch.value);
      return {{"ok", true}};
    }
    if (cmd == "call" || cmd == "get" || cmd == "put" || cmd == "rawcall") {
      olewrapper::Dispatch* target = Object(arg(2));
      if (target == nullptr) return {{"ok", false}, {"text", "no object " + arg(2)}};
      olewrapper::Arguments args;
      for (size_t i = 4; i < w.size(); ++i) {
        auto a = ParseArgument(w[i]);
        if (!a) return {{"ok", false}, {"text", "bad argument " + w[i]}};
        args.push_back(*a);
      }
      base::Result<std::unique_ptr<olewrapper::Variant>> r;
      if (cmd == "call") r = target->CallMethod(arg(3), args);
      else if (cmd == "get") r = target->GetProperty(arg(3), args);
      else if (cmd == "put") r = target->PutProperty(arg(3), args);
      else r = util_.CallMethod(target->GetDispatch(), arg(3), args);
      if (r.error) return ErrorJson(r.error);
      variants_[arg(1)] = std::move(r.value);
      return {{"ok", true}};
    }
    if (cmd == "disp" || cmd == "vdisp") {
      olewrapper::Variant* self = Var(arg(2));
      olewrapper::Variant* source = cmd == "disp" ? self : Var(arg(3));
      if (self == nullptr || source == nullptr) return {{"ok", false}, {"text", "no variant"}};
      objects_[arg(1)] = cmd == "disp" ? self->ToIDispatch() : self->ConvertVariantToIDispatch(*source);
      return {{"ok", true}, {"null", !objects_[arg(1)]->GetDispatch()}};
    }
    if (cmd == "release") {
      olewrapper::Dispatch* d = Object(arg(1));
      if (d == nullptr) return {{"ok", false}, {"text", "no object"}};
      return {{"ok", true}, {"count", d->Release()}};
    }
    if (cmd == "drop") {
      objects_.erase(arg(1));
      variants_.erase(arg(1));
      return {{"ok", true}};
    }
    if (cmd == "datebits") {
      return DateJson(olewrapper::GetVariantDate(std::stoull(arg(1), nullptr, 16)));
    }
    if (cmd == "echo") return {{"ok", true}, {"text", arg(1)}};
    olewrapper::Variant* v = Var(arg(1));
    if (v == nullptr) return {{"ok", false}, {"text", "no variant " + arg(1)}};
    if (cmd == "value") {
      const base::FmtValue f = olewrapper::FormatTypedValue(v->Value());
      return {{"ok", true}, {"type", f.type}, {"text", f.plain}};
    }
    if (cmd == "string") return {{"ok", true}, {"text", v->ToString()}};
    if (cmd == "val") return {{"ok", true}, {"val", v->GetVal()}, {"hex", base::Sprintf("%016X", static_cast<uint64_t>(v->GetVal()))}};
    if (cmd == "date") return DateJson(olewrapper::GetVariantDate(static_cast<uint64_t>(v->GetVal())));
    if (cmd == "clear") {
      if (auto err = v->Clear()) return ErrorJson(err);
      return {{"ok", true}};
    }
    return {{"ok", false}, {"text", "unknown command"}};
  }

  static json DateJson(const base::Result<base::Time>& r) {
    json j = {{"ok", !r.error}, {"time", r.value.FormatRfc3339Nano()}, {"unix", r.value.UnixSeconds()}};
    if (r.error) j["text"] = r.error.Text();
    return j;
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
        olewrapper::Dispatch* d = Object(v);
        if (d == nullptr) return std::nullopt;
        return Argument(d->GetDispatch());
      }
      default: return std::nullopt;
    }
  }

  olewrapper::Dispatch* Object(const std::string& name) {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second.get();
  }
  olewrapper::Variant* Var(const std::string& name) {
    auto it = variants_.find(name);
    return it == variants_.end() ? nullptr : it->second.get();
  }

  olewrapper::OleService ole_;
  olewrapper::OleUtilService util_;
  // Variants before objects: holders go in reverse order at the end, but
  // tests release what they want explicitly before "uninit".
  std::map<std::string, std::unique_ptr<olewrapper::Variant>> variants_;
  std::map<std::string, std::unique_ptr<olewrapper::Dispatch>> objects_;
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
