// Feeds arbitrary text to the JSON reader and to the decoders of the
// agent's task inputs; whatever decodes must encode and decode again to the
// same record. A broken invariant aborts, which the fuzzer reports.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json/reader.h"
#include "model/patching/auto_updates_message.h"
#include "model/patching/installation_message.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Decoding the encoded form of a decoded record gives it back unchanged.
template <class T, class Decoder>
void CheckRoundTrip(const base::Result<T>& first, Decoder decode) {
  if (first.error()) return;
  const std::string encoded = patching::Encode(first.value());
  const base::Result<T> second = decode(encoded);
  Check(!second.error());
  Check(patching::Encode(second.value()) == encoded);
}

void FuzzReader(std::string_view text) {
  const auto whole = json::Validate(text, json::ParseMode::kWholeText);
  const auto first = json::Validate(text, json::ParseMode::kFirstValue);
  // A valid whole text is also a valid first value.
  if (!whole.error()) Check(!first.error() && first.value() <= text.size());
  const auto tree = json::Parse(text, json::ParseMode::kWholeText);
  // Only a number beyond double's range fails after the syntax check.
  if (!whole.error() && tree.error()) Check(tree.error().Text().find("cannot unmarshal number") != std::string::npos);
  static_cast<void>(json::Parse(text, json::ParseMode::kFirstValue));  // must not crash
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzReader(text);

  const auto input = patching::DecodeOSInstallationInputMessage(text);
  CheckRoundTrip(input, patching::DecodeOSInstallationInputMessage);
  if (!input.error()) {
    CheckRoundTrip(patching::DecodeOSPatchingMailboxMetadata(input.value().Metadata),
                   patching::DecodeOSPatchingMailboxMetadata);
  }
  CheckRoundTrip(patching::DecodeOSPatchingMailboxMetadata(text), patching::DecodeOSPatchingMailboxMetadata);
  CheckRoundTrip(patching::DecodeOSPatchingAutoUpdatesInputMessage(text),
                 patching::DecodeOSPatchingAutoUpdatesInputMessage);
  return 0;
}
