/*
 * Checks that CreateResponseBody adds only the non-empty headers yet always has a body, and that
 * ExtractTaskInput prefers the header to the body and passes a body read error back.
 */
#include "src/handler/task_io.h"

#include <gtest/gtest.h>

#include "common/plugin/protocol/byte_stream.h"

namespace handler {
namespace {

TEST(CreateResponseBodyTest, SetsOnlyTheHeadersGiven) {
  protocol::Response full = CreateResponseBody("{}", "/os_patching_assessment_result", "true", 200, "t1");
  EXPECT_EQ(full.Status, 200);
  EXPECT_EQ(full.TransactionID, "t1");
  EXPECT_EQ(full.Headers, (protocol::Headers{{"Content-Type", {"text/json"}},
                                              {"Vantorel-Plugin-Broker-Path", {"/os_patching_assessment_result"}},
                                              {"Vantorel-Plugin-Persist-Data", {"true"}},
                                              {"X-Request-Id", {"t1"}}}));
  EXPECT_EQ(protocol::ReadAll(*full.Body).value(), "{}");

  // With every optional value empty only Content-Type remains, yet the body is still a readable
  // empty source rather than null.
  protocol::Response bare = CreateResponseBody("", "", "", 204, "");
  EXPECT_EQ(bare.Headers, (protocol::Headers{{"Content-Type", {"text/json"}}}));
  EXPECT_EQ(bare.TransactionID, "");
  ASSERT_NE(bare.Body, nullptr);
  EXPECT_EQ(protocol::ReadAll(*bare.Body).value(), "");
}

TEST(ExtractTaskInputTest, HeaderWinsOverBodyEvenWhenEmpty) {
  struct Case {
    std::optional<std::vector<std::string>> header;
    const char* body;
    const char* want;
  } cases[] = {
      {std::vector<std::string>{"aGVhZGVy", "second"}, "body", "aGVhZGVy"},
      {std::vector<std::string>{""}, "body", ""},
      {std::vector<std::string>{}, "body", ""},
      {std::nullopt, "eyJ4IjoxfQ==", "eyJ4IjoxfQ=="},
      {std::nullopt, "", ""},
  };
  // Case by case: only the first of several header values is taken; a header that is present but
  // empty, or set with no values at all, still beats the body and gives ""; without the header the
  // body is read whole, and an empty body gives "".
  for (const auto& c : cases) {
    protocol::Request r;
    if (c.header) r.Headers.SetKeyValues("Vantorel-Plugin-Task-Input", *c.header);
    r.Body = protocol::MakeStringSource(c.body);
    auto input_result = ExtractTaskInput(r);
    ASSERT_TRUE(input_result.ok());
    auto input = std::move(input_result).value();
    EXPECT_EQ(input, c.want);
  }
}

// Every read fails, so ExtractTaskInput has to hand back the read error instead of an input.
class FailingSource final : public protocol::ByteSource {
 public:
  base::Result<size_t> Read(char*, size_t) override { return base::NewError("unexpected EOF"); }
};

TEST(ExtractTaskInputTest, BodyReadErrorIsReturned) {
  protocol::Request r;
  r.Body = std::make_shared<FailingSource>();
  const base::Error err = ExtractTaskInput(r).error();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "unexpected EOF");
}

}  // namespace
}  // namespace handler
