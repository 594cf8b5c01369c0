/*
 * Binds the two flags of the automatic-update task input to JSON keys and encodes them. Decoding
 * accepts a text that holds one JSON value and nothing after it.
 */
#include "model/patching/auto_updates_message.h"

#include "common/base/status_macros.h"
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
  OSPatchingAutoUpdatesInputMessage message;
  // On failure the decoder's error is returned as it is; keys missing from the text leave their
  // flags at false.
  RETURN_IF_ERROR(json::Decode(text, json::ParseMode::kWholeText, OSPatchingAutoUpdatesInputMessageRecord(), &message));
  return message;
}

}  // namespace patching
