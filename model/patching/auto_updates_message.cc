#include "model/patching/auto_updates_message.h"

#include "common/json/reader.h"

namespace patching {

const json::Record<OSPatchingAutoUpdatesInputMessage>& OSPatchingAutoUpdatesInputMessageRecord() {
  using M = OSPatchingAutoUpdatesInputMessage;
  static const json::Record<M>& r = *new json::Record<M>("patching.OSPatchingAutoUpdatesInputMessage", {
      json::Field<M>("enableAutoUpdates", &M::EnableAutoUpdates),
      json::Field<M>("enableCheckUpdates", &M::EnableCheckUpdates),
  });
  return r;
}

std::string Encode(const OSPatchingAutoUpdatesInputMessage& v) {
  return json::Encode(OSPatchingAutoUpdatesInputMessageRecord(), v);
}

base::Result<OSPatchingAutoUpdatesInputMessage> DecodeOSPatchingAutoUpdatesInputMessage(
    std::string_view text) {
  base::Result<OSPatchingAutoUpdatesInputMessage> r;
  r.error = json::Decode(text, json::ParseMode::kWholeText, OSPatchingAutoUpdatesInputMessageRecord(),
                         &r.value);
  return r;
}

}  // namespace patching
