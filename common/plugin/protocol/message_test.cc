/*
 * Tests Response::SetError and the stream helpers: replies with and without an old body, a failing
 * old body, an error with a separate detailed form, and the no-error case, plus ReadAll, AppendAll
 * and the default Request body.
 */
#include "common/plugin/protocol/message.h"

#include <gtest/gtest.h>

#include "common/base/format.h"

namespace protocol {
namespace {

// Serves its bytes, then fails instead of ending.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  base::Result<size_t> Read(char* buf, size_t len) override {
    // Never returns 0, so any reader that reaches the end sees the error rather than end of
    // stream.
    if (bytes_.empty()) return base::NewError("disk gone");
    const size_t n = std::min(len, bytes_.size());
    bytes_.copy(buf, n);
    bytes_.erase(0, n);
    return n;
  }

 private:
  std::string bytes_;
};

std::string BodyOf(const Response& response) {
  // SetError must leave a body in place; the fallback keeps the test from dereferencing null.
  EXPECT_NE(response.Body, nullptr);
  return response.Body ? ReadAll(*response.Body).value() : "";
}

TEST(SetErrorTest, KeepsTheOldBodyInBase64AfterTheErrorText) {
  Response response;
  response.Body = MakeStringSource("abcd");
  response.SetError(500, base::NewError("boom"));
  EXPECT_EQ(response.Status, 500);
  EXPECT_EQ(BodyOf(response), "boom\nContent (Base64 Encoded):\nYWJjZA==");
  EXPECT_EQ(response.Headers.GetKeyValue("Vantorel-Plugin-Error-Code"), "boom");
  EXPECT_EQ(response.Headers.GetKeyValue("Content-Type"), "text/plain");
}

TEST(SetErrorTest, WithoutAnOldBodyTheBodyIsTheErrorText) {
  Response response;
  // A JSON content type set before the error is replaced by text/plain.
  response.Headers.SetKeyValue("Content-Type", "text/json");
  response.SetError(404, base::NewError("ErrInvalidPluginPath"));
  EXPECT_EQ(BodyOf(response), "ErrInvalidPluginPath");
  EXPECT_EQ(response.Headers.GetKeyValue("Content-Type"), "text/plain");
  EXPECT_EQ(response.Status, 404);
}

TEST(SetErrorTest, AnEmptyOldBodyStillAddsTheSection) {
  Response response;
  // An empty stream still counts as an old body, so the Base64 heading appears with nothing after
  // it.
  response.Body = EmptySource();
  response.SetError(500, base::NewError("boom"));
  EXPECT_EQ(BodyOf(response), "boom\nContent (Base64 Encoded):\n");
}

TEST(SetErrorTest, UsesTheDetailedFormOfTheError) {
  class Detailed final : public base::ErrorInfo {
   public:
    std::string Text() const override { return "short"; }
    std::string Detail() const override { return "short (with detail)"; }
  };
  Response response;
  response.SetError(500, base::Error(std::make_shared<Detailed>()));
  // The body uses Detail() through "%+v", while the header uses the short Text().
  EXPECT_EQ(BodyOf(response), "short (with detail)");
  EXPECT_EQ(response.Headers.GetKeyValue("Vantorel-Plugin-Error-Code"), "short");
}

TEST(SetErrorTest, AnUnreadableOldBodyKeepsWhatArrived) {
  Response response;
  response.Body = std::make_shared<FailingSource>("ab");
  response.SetError(500, base::NewError("boom"));
  // The two bytes served before "disk gone" are kept and encoded; the failure itself is not
  // reported.
  EXPECT_EQ(BodyOf(response), "boom\nContent (Base64 Encoded):\nYWI=");
}

TEST(SetErrorTest, WithoutAnErrorOnlyTheCodeHeaderChanges) {
  Response response;
  response.Status = 200;
  response.Body = MakeStringSource("kept");
  response.Headers.SetKeyValue("Content-Type", "text/json");
  // A default base::Error is empty, so only the status and the error-code header change.
  response.SetError(400, base::Error());
  EXPECT_EQ(response.Status, 400);
  EXPECT_EQ(response.Headers.GetKeyValue("Vantorel-Plugin-Error-Code"), "Vantorel-Plugin-Error-Code");
  EXPECT_EQ(response.Headers.GetKeyValue("Content-Type"), "text/json");
  EXPECT_EQ(BodyOf(response), "kept");
}

TEST(ReadAllTest, ReturnsTheBytesBeforeAnError) {
  FailingSource source("partial");
  std::string all;
  // AppendAll returns the error but keeps the bytes already appended; ReadAll gives only the
  // error.
  EXPECT_EQ(AppendAll(source, &all).Text(), "disk gone");
  EXPECT_EQ(all, "partial");
  FailingSource again("partial");
  EXPECT_EQ(ReadAll(again).error().Text(), "disk gone");
}

TEST(RequestTest, DefaultBodyIsAnEmptyStream) {
  Request request;
  ASSERT_NE(request.Body, nullptr);
  base::Result<std::string> all = ReadAll(*request.Body);
  EXPECT_FALSE(all.error());
  EXPECT_EQ(all.value(), "");
}

}  // namespace
}  // namespace protocol
