/*
 * Tests SerializeResponse on whole replies: the status line, the forced "Connection: close" and
 * header lines sorted by name. Framing headers are dropped, values are put on one line, and
 * X-Request-Id comes from the transaction ID. The body is appended as read, and Content-Type is
 * sniffed only for a 200 with a non-empty body and no Content-Type entry. An out-of-range status
 * or a failing body read returns an error instead of bytes.
 */
#include "common/plugin/protocol/http/response_writer.h"

#include <gtest/gtest.h>

#include "common/plugin/protocol/http/test_sources.h"

namespace protocol::http {
namespace {

// A null body means nothing is read; an empty id still produces an X-Request-Id line, with no
// value.
Response Reply(int status, Headers headers, std::shared_ptr<ByteSource> body = nullptr, std::string id = "") {
  Response r;
  r.Status = status;
  r.Headers = std::move(headers);
  r.Body = std::move(body);
  r.TransactionID = std::move(id);
  return r;
}

// Records an error as a test failure but still returns value(), so use it only for replies
// expected to serialize.
std::string Bytes(const Response& response) {
  base::Result<std::string> out = SerializeResponse(response);
  EXPECT_FALSE(out.error()) << out.error().Text();
  return out.value();
}

// The X-Request-Id given in the headers is replaced by the transaction ID, and the given
// Content-Type stops sniffing; the expected lines come out sorted by name.
TEST(ResponseWriterTest, SuccessfulHandlerReply) {
  const Response r = Reply(200,
                           {{"Vantorel-Plugin-Persist-Data", {"true"}},
                            {"Content-Type", {"text/json"}},
                            {"Vantorel-Plugin-Broker-Path", {"/os_patching_assessment_result"}},
                            {"X-Request-Id", {"from-headers"}}},
                           MakeStringSource("{\"a\":1}"), "req-7");
  EXPECT_EQ(Bytes(r),
            "HTTP/1.1 200 OK\r\n"
            "Connection: close\r\n"
            "Content-Type: text/json\r\n"
            "Vantorel-Plugin-Broker-Path: /os_patching_assessment_result\r\n"
            "Vantorel-Plugin-Persist-Data: true\r\n"
            "X-Request-Id: req-7\r\n"
            "\r\n"
            "{\"a\":1}");
}

// SetError turns the 200 into 404 and supplies text/plain, the error-code header and the error
// text as the body; an empty transaction ID still gives an X-Request-Id line.
TEST(ResponseWriterTest, ErrorReplyForAnUnknownPath) {
  Response r;
  r.Status = 200;
  r.SetError(404, base::NewError("ErrInvalidPluginPath"));
  r.Headers.SetKeyValue("Vantorel-Plugin-Broker-Path", "/errors");
  EXPECT_EQ(Bytes(r),
            "HTTP/1.1 404 Not Found\r\n"
            "Connection: close\r\n"
            "Content-Type: text/plain\r\n"
            "Vantorel-Plugin-Broker-Path: /errors\r\n"
            "Vantorel-Plugin-Error-Code: ErrInvalidPluginPath\r\n"
            "X-Request-Id: \r\n"
            "\r\n"
            "ErrInvalidPluginPath");
}

// Sorting is byte-wise, so upper-case names come before "b". CR and LF each become a space, so
// "\r\n" gives two spaces. The trim runs after that, so a trailing CRLF vanishes. The three
// framing headers are dropped, and a name with no values writes no line.
TEST(ResponseWriterTest, HeadLinesAreSortedFoldedAndFiltered) {
  const Response r = Reply(500,
                           {{"b", {"lower case sorts after upper"}},
                            {"Z-Multi", {"one", "two"}},
                            {"A-Folded", {"line\r\nbreak\nand\rcr"}},
                            {"A-Trimmed", {" \t padded \t\r\n"}},
                            {"Content-Length", {"99"}},
                            {"Transfer-Encoding", {"chunked"}},
                            {"Trailer", {"X"}},
                            {"No-Values", {}}});
  EXPECT_EQ(Bytes(r),
            "HTTP/1.1 500 Internal Server Error\r\n"
            "Connection: close\r\n"
            "A-Folded: line  break and cr\r\n"
            "A-Trimmed: padded\r\n"
            "X-Request-Id: \r\n"
            "Z-Multi: one\r\n"
            "Z-Multi: two\r\n"
            "b: lower case sorts after upper\r\n"
            "\r\n");
}

// The writer does not treat 204 specially, so the body follows the head as for any status.
TEST(ResponseWriterTest, BodyIsWrittenWhateverTheStatus) {
  EXPECT_EQ(Bytes(Reply(204, {}, MakeStringSource("still here"))),
            "HTTP/1.1 204 No Content\r\nConnection: close\r\nX-Request-Id: \r\n\r\nstill here");
}

// Each substr length is the status line's size with its CRLF, e.g. 26 for "HTTP/1.1 400 Bad
// Request\r\n"; 299 and 999 have no standard phrase and get the generic one.
TEST(ResponseWriterTest, StatusLineForCodesWithAndWithoutReason) {
  EXPECT_EQ(Bytes(Reply(400, {})).substr(0, 26), "HTTP/1.1 400 Bad Request\r\n");
  EXPECT_EQ(Bytes(Reply(418, {})).substr(0, 27), "HTTP/1.1 418 I'm a teapot\r\n");
  EXPECT_EQ(Bytes(Reply(299, {})).substr(0, 30), "HTTP/1.1 299 status code 299\r\n");
  EXPECT_EQ(Bytes(Reply(100, {})).substr(0, 23), "HTTP/1.1 100 Continue\r\n");
  EXPECT_EQ(Bytes(Reply(999, {})).substr(0, 30), "HTTP/1.1 999 status code 999\r\n");
}

// 0, 99, 1000 and -200 all fall outside 100..999, so an error comes back even though a body is
// present.
TEST(ResponseWriterTest, StatusOutsideTheRangeIsAnError) {
  for (int status : {0, 99, 1000, -200}) {
    base::Result<std::string> out = SerializeResponse(Reply(status, {}, MakeStringSource("x")));
    EXPECT_TRUE(out.error()) << status;
  }
}

// The test source fails with "read failed", and that text is returned as the error in place of any
// reply.
TEST(ResponseWriterTest, BodyReadErrorIsReturned) {
  base::Result<std::string> out =
      SerializeResponse(Reply(200, {}, std::make_shared<testing::PieceSource>("partial", 3, "read failed")));
  EXPECT_EQ(out.error().Text(), "read failed");
}

// One sniffing case: the status, headers and body given, and the Content-Type value expected.
struct SniffCase {
  int status;
  Headers headers;
  std::string body;
  std::string content_type;  // empty: no Content-Type line
};

void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.status << " " << c.body; }

class ResponseSniffTest : public ::testing::TestWithParam<SniffCase> {};

// Finds the first Content-Type line and compares it up to its CRLF; an empty expectation means no
// such line may appear.
TEST_P(ResponseSniffTest, ContentTypeIsSniffedOnlyForA200WithBody) {
  const SniffCase& c = GetParam();
  const std::string bytes = Bytes(Reply(c.status, c.headers, MakeStringSource(c.body)));
  const size_t at = bytes.find("Content-Type: ");
  if (c.content_type.empty()) {
    EXPECT_EQ(at, std::string::npos) << bytes;
  } else {
    ASSERT_NE(at, std::string::npos) << bytes;
    EXPECT_EQ(bytes.substr(at, bytes.find("\r\n", at) - at), "Content-Type: " + c.content_type);
  }
}

// JSON-looking text sniffs as plain text, markup sniffs as HTML and leading control bytes sniff as
// octet-stream. A given Content-Type wins over sniffing. Empty bodies and non-200 statuses get no
// Content-Type at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseSniffTest,
    ::testing::Values(SniffCase{200, {}, "{\"json\":true}", "text/plain; charset=utf-8"},
                      SniffCase{200, {}, "<html><body>", "text/html; charset=utf-8"},
                      SniffCase{200, {}, std::string("\x00\x01\x02", 3), "application/octet-stream"},
                      SniffCase{200, {{"Content-Type", {"text/json"}}}, "<html>", "text/json"},
                      // An entry without values still counts as present.
                      SniffCase{200, {{"Content-Type", {}}}, "text", ""},
                      SniffCase{200, {}, "", ""},
                      SniffCase{500, {}, "text", ""},
                      SniffCase{204, {}, "text", ""}));

// Only the first 512 bytes are inspected, so the zero byte at offset 512 cannot make the type
// octet-stream; the full 513-byte body still follows the head unchanged.
TEST(ResponseWriterTest, SniffingLooksOnlyAtTheFirst512Bytes) {
  const std::string body = std::string(512, 'a') + std::string("\x00", 1);
  const std::string bytes = Bytes(Reply(200, {}, MakeStringSource(body)));
  EXPECT_NE(bytes.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - body.size()), body);
}

}  // namespace
}  // namespace protocol::http
