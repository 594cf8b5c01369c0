/*
 * Checks decoding against exact error texts and checks the key order of encoding.
 */
#include "model/patching/auto_updates_message.h"

#include <gtest/gtest.h>

namespace patching {
namespace {

TEST(AutoUpdatesInputTest, Decodes) {
  // Successful cases show that keys match regardless of case, and that unknown keys and
  // surrounding spaces are ignored. The flag values are compared only when no error is expected.
  struct Case {
    std::string text;
    std::string error;
    bool auto_updates, check_updates;
  } cases[] = {
      {R"({"enableAutoUpdates":true,"ENABLECHECKUPDATES":true})", "", true, true},
      {R"( {"enableAutoUpdates":false,"enableCheckUpdates":true,"other":1} )", "", false, true},
      {"{}", "", false, false},
      {"", "unexpected end of JSON input", false, false},
      {R"({"enableAutoUpdates":"yes"})",
       "json: cannot unmarshal string into Go struct field OSPatchingAutoUpdatesInputMessage.enableAutoUpdates of type bool",
       false, false},
      {R"({"enableAutoUpdates":true}{})", "invalid character '{' after top-level value", true, false},
  };
  // An empty expected error means decoding must succeed.
  for (const auto& c : cases) {
    auto r = DecodeOSPatchingAutoUpdatesInputMessage(c.text);
    EXPECT_EQ(r.error() ? r.error().Text() : "", c.error) << c.text;
    if (!r.error()) {
      EXPECT_EQ(r.value().EnableAutoUpdates, c.auto_updates) << c.text;
      EXPECT_EQ(r.value().EnableCheckUpdates, c.check_updates) << c.text;
    }
  }
  // Both keys are always written, in field order, even when a flag is false.
  EXPECT_EQ(Encode(OSPatchingAutoUpdatesInputMessage{true, false}),
            "{\"enableAutoUpdates\":true,\"enableCheckUpdates\":false}");
}

}  // namespace
}  // namespace patching
