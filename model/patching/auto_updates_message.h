#pragma once
// The task input of the automatic-update route. Encoding and decoding follow
// the rules in assessment_message.h and installation_message.h.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/json/record.h"

namespace patching {

struct OSPatchingAutoUpdatesInputMessage {
  bool EnableAutoUpdates = false;   // "enableAutoUpdates"
  bool EnableCheckUpdates = false;  // "enableCheckUpdates"
};

const json::Record<OSPatchingAutoUpdatesInputMessage>& OSPatchingAutoUpdatesInputMessageRecord();
std::string Encode(const OSPatchingAutoUpdatesInputMessage& v);

base::Result<OSPatchingAutoUpdatesInputMessage> DecodeOSPatchingAutoUpdatesInputMessage(
    std::string_view text);

}  // namespace patching
