#include "model/patching/auto_updates_message.h"

#include "common/json/reader.h"
#include "model/patching/json_values.h"

namespace patching {

void AppendJson(std::string& out, const OSPatchingAutoUpdatesInputMessage& v) {
  out += "{\"enableAutoUpdates\":";
  internal::AppendBool(out, v.EnableAutoUpdates);
  out += ",\"enableCheckUpdates\":";
  internal::AppendBool(out, v.EnableCheckUpdates);
  out += '}';
}

std::string Encode(const OSPatchingAutoUpdatesInputMessage& v) {
  std::string out;
  AppendJson(out, v);
  return out;
}

base::Result<OSPatchingAutoUpdatesInputMessage> DecodeOSPatchingAutoUpdatesInputMessage(
    std::string_view text) {
  using M = OSPatchingAutoUpdatesInputMessage;
  static const json::Record<M> record("patching.OSPatchingAutoUpdatesInputMessage", {
      json::Field<M>("enableAutoUpdates", &M::EnableAutoUpdates),
      json::Field<M>("enableCheckUpdates", &M::EnableCheckUpdates),
  });
  base::Result<M> r;
  r.error = json::Decode(text, json::ParseMode::kWholeText, record, &r.value);
  return r;
}

}  // namespace patching
