/*
 * Reads fault entries from scenario JSON and applies them to calls. A Fault matches calls by
 * class, member and kind, and counts each matching call to decide whether this one is hit. A hit
 * first blocks as configured, then may supply an outcome that replaces the member's own result.
 */
#include "tests/wua_simulator/model/fault.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace wua_sim {

const char* InvokeKindName(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::kMethod: return "method";
    case InvokeKind::kGet: return "get";
    case InvokeKind::kPut: return "put";
  }
  return "?";
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<uint32_t> ParseCode(const nlohmann::json& j) {
  // A JSON integer is cast through int64 to 32 bits, so a negative number wraps: -1 becomes
  // 0xFFFFFFFF.
  if (j.is_number_integer()) return static_cast<uint32_t>(j.get<int64_t>());
  if (!j.is_string()) return std::nullopt;
  std::string text = j.get<std::string>();
  // The 0x prefix is optional, so "0x80240024" and "80240024" both become 0x80240024; "0x" alone
  // leaves empty text and is refused.
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
  // At most eight hex digits, so the value read always fits in 32 bits.
  if (text.empty() || text.size() > 8) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0') return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool Fault::Matches(const std::string& class_name, const std::string& member_name,
                    InvokeKind k) const {
  // An empty object name matches every class.
  if (!object.empty() && !EqualsIgnoringCase(object, class_name)) return false;
  // With no kind set, the fault matches method calls, gets and puts alike.
  if (kind && *kind != k) return false;
  return EqualsIgnoringCase(member, member_name);
}

bool Fault::Take() {
  // Every matching call is counted, hit or not. With skip 2 and times 1, calls 0 and 1 pass, call
  // 2 is hit and call 3 passes again.
  const int index = seen++;
  if (index < skip) return false;
  return times < 0 || index - skip < times;
}

std::optional<Outcome> Fault::Replacement() const {
  // Exception information takes precedence; without an explicit hresult the call fails with
  // kDispEException.
  if (excepinfo) return Outcome{hresult.value_or(kDispEException), {}, excepinfo, std::nullopt};
  if (hresult) return Outcome::Fail(*hresult);
  if (value) return Outcome::Ok(*value);
  // No replacement: after any blocking, the member runs as usual.
  return std::nullopt;
}

void Fault::Block() const {
  if (block_forever) {
    // Never returns, so a blocked call never completes.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (block_seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(block_seconds));
  }
}

base::Result<Fault> Fault::FromJson(const nlohmann::json& j) {
  Fault f;
  // "member" is the one required key; all other keys are optional.
  if (!j.is_object() || !j.contains("member") || !j["member"].is_string()) {
    return base::NewError("fault needs a \"member\": " + j.dump());
  }
  f.object = j.value("object", "");
  f.member = j["member"].get<std::string>();
  if (j.contains("kind")) {
    const std::string k = j["kind"].get<std::string>();
    if (k == "method") f.kind = InvokeKind::kMethod;
    else if (k == "get") f.kind = InvokeKind::kGet;
    else if (k == "put") f.kind = InvokeKind::kPut;
    else
      return base::NewError("fault kind must be method, get or put: " + k);
  }
  // Defaults: no calls skipped, and -1 for times, which applies the fault to every later call.
  f.skip = j.value("skip", 0);
  f.times = j.value("times", -1);
  if (j.contains("hresult")) {
    f.hresult = ParseCode(j["hresult"]);
    if (!f.hresult) return base::NewError("bad fault hresult: " + j["hresult"].dump());
  }
  if (j.contains("excepinfo")) {
    const nlohmann::json& e = j["excepinfo"];
    ExcepInfo info;
    info.description = e.value("description", "");
    info.source = e.value("source", "");
    info.wcode = static_cast<uint16_t>(e.value("wcode", 0));
    // An scode that cannot be parsed becomes 0 rather than an error.
    if (e.contains("scode")) info.scode = ParseCode(e["scode"]).value_or(0);
    info.deferred = e.value("deferred", false);
    f.excepinfo = info;
  }
  if (j.contains("value")) {
    f.value = Value::FromJson(j["value"]);
    if (!f.value) return base::NewError("bad fault value: " + j["value"].dump());
  }
  f.block_seconds = j.value("block_seconds", 0.0);
  f.block_forever = j.value("block_forever", false);
  return f;
}

}  // namespace wua_sim
