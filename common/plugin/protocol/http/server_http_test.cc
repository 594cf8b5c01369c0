/*
 * Drives the HTTP server over in-memory streams: the fixture feeds request text through a
 * PieceSource, registers two routes without handlers, and checks the parsed Request or the bytes
 * the StringSink received. Cases cover matching on the decoded path, the bounded body read, reuse
 * of a caller's BufferedSource, and replies that are written in one piece or refused before any
 * byte goes out.
 */
#include "common/plugin/protocol/http/server_http.h"

#include <gtest/gtest.h>

#include "common/plugin/protocol/http/buffered_source.h"
#include "common/plugin/protocol/http/test_sources.h"

namespace protocol::http {
namespace {

// A sink that refuses every write.
class BrokenSink final : public ByteSink {
 public:
  // Every write fails, so the test sees SendResponse hand back the sink's error unchanged.
  base::Error Write(std::string_view) override { return base::NewError("pipe closed"); }
};

class ServerHttpTest : public ::testing::Test {
 protected:
  void Start(std::string input) {
    // Pieces of up to 1 << 20 bytes: the largest inputs below, head included, still take more than
    // one read.
    source_ = std::make_shared<testing::PieceSource>(std::move(input), 1 << 20);
    server_ = NewServer(source_, sink_);
    server_->RegisterRoutes({assessment_, install_});
  }
  base::Result<Request> Receive(std::string input) {
    Start(std::move(input));
    return server_->ReceiveRequest();
  }

  std::shared_ptr<const Route> assessment_ = std::make_shared<Route>(Route{"/os-patching/assessment", nullptr});
  std::shared_ptr<const Route> install_ = std::make_shared<Route>(Route{"/os-patching/{kind}/install", nullptr});
  std::shared_ptr<testing::PieceSource> source_;
  std::shared_ptr<StringSink> sink_ = std::make_shared<StringSink>();
  std::shared_ptr<Server> server_;
};

TEST_F(ServerHttpTest, RoutesByPathIgnoringQueryMethodAndHost) {
  // Method, Host and query play no part in matching; the query stays in Path and is not split into
  // Params.
  base::Result<Request> req = Receive("PUT /os-patching/assessment?x=1 HTTP/1.1\r\nHost: elsewhere\r\n\r\n");
  ASSERT_FALSE(req.error()) << req.error().Text();
  EXPECT_EQ(req.value().Route, assessment_);
  EXPECT_EQ(req.value().Path, "/os-patching/assessment?x=1");
  EXPECT_TRUE(req.value().Params.empty());
  EXPECT_TRUE(req.value().PathParams.empty());
  EXPECT_EQ(req.value().TransactionID, "");
}

TEST_F(ServerHttpTest, HeaderNamesArriveCanonical) {
  base::Result<Request> req = Receive("GET /os-patching/assessment HTTP/1.1\r\nx-request-id: 42\r\n\r\n");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(req.value().Headers.GetKeyValue("X-Request-Id"), "42");
}

TEST_F(ServerHttpTest, TrailingSlashMatchesNoRoute) {
  // One extra trailing slash is enough to match nothing, while Path still records what arrived.
  base::Result<Request> req = Receive("GET /os-patching/assessment/ HTTP/1.1\r\n\r\n");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(req.value().Route, nullptr);
  EXPECT_EQ(req.value().Path, "/os-patching/assessment/");
}

TEST_F(ServerHttpTest, MatchesOnTheDecodedPathAndKeepsTheEscapedOne) {
  // %20 is decoded before matching, so the {kind} parameter holds a space, while Path keeps the
  // escaped form.
  base::Result<Request> req = Receive("GET /os-patching/off%20line/install HTTP/1.1\r\n\r\n");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(req.value().Route, install_);
  EXPECT_EQ(req.value().PathParams, (std::map<std::string, std::string>{{"kind", "off line"}}));
  EXPECT_EQ(req.value().Path, "/os-patching/off%20line/install");
}

TEST_F(ServerHttpTest, WithoutRoutesNothingMatches) {
  // RegisterRoutes is skipped here, so even a path equal to a template yields a null Route rather
  // than an error.
  source_ = std::make_shared<testing::PieceSource>("GET /os-patching/assessment HTTP/1.1\r\n\r\n", 64);
  server_ = NewServer(source_, sink_);
  base::Result<Request> req = server_->ReceiveRequest();
  ASSERT_FALSE(req.error());
  EXPECT_EQ(req.value().Route, nullptr);
}

TEST_F(ServerHttpTest, Http11BodyWithoutLengthIsEmpty) {
  // An HTTP/1.1 request with neither Content-Length nor chunked framing has no body, so the
  // trailing JSON is never read as one.
  base::Result<Request> req = Receive("POST /os-patching/assessment HTTP/1.1\r\n\r\n{\"task\":1}");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(ReadAll(*req.value().Body).value(), "");
}

// The body is read with the head, within the reader's bounded wait, and no
// more of it than a task input can need.
TEST_F(ServerHttpTest, BodyIsReadWholeAndBounded) {
  auto request = [](const std::string& framing, const std::string& body) {
    return "POST /os-patching/install HTTP/1.1\r\n" + framing + "\r\n\r\n" + body;
  };
  // Exactly kMaxBodyBytes, which the first case must accept.
  const std::string limit(kMaxBodyBytes, 'a');
  struct Case {
    std::string input;
    const char* error;  // null: read
  } cases[] = {
      {request("Content-Length: " + std::to_string(limit.size()), limit), nullptr},
      {request("Content-Length: " + std::to_string(limit.size() + 1), limit + "b"), "http: request body too large"},
      {request("Transfer-Encoding: chunked", "100001\r\n" + limit + "b\r\n0\r\n\r\n"), "http: request body too large"},
      {request("Connection: close", limit + "b"), "http: request body too large"},
      {request("Content-Length: 10", "short"), "unexpected EOF"},
  };
  // Every framing is tried one byte past the limit: a declared length, one chunk whose hex size
  // 100001 is 1 << 20 plus one, and a body ended only by the close; a short declared body gives
  // unexpected EOF.
  for (const Case& c : cases) {
    base::Result<Request> req = Receive(c.input);
    if (c.error == nullptr) {
      ASSERT_FALSE(req.error()) << req.error().Text();
      EXPECT_EQ(ReadAll(*req.value().Body).value().size(), limit.size());
    } else {
      EXPECT_EQ(req.error().Text(), c.error);
    }
  }
}

TEST_F(ServerHttpTest, BodyStreamsFromTheSameInput) {
  base::Result<Request> req =
      Receive("POST /os-patching/assessment HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"task\":1}");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(ReadAll(*req.value().Body).value(), "{\"task\":1}");
}

TEST_F(ServerHttpTest, EmptyInputIsAnEofError) {
  base::Result<Request> req = Receive("");
  EXPECT_EQ(req.error().Text(), "EOF");
}

TEST_F(ServerHttpTest, ReusesALargeEnoughBufferedSource) {
  auto raw = std::make_shared<testing::PieceSource>("GET /a HTTP/1.1\r\n\r\nleft", 64);
  // The buffered source is used as given rather than wrapped again, so the 4 bytes after the head
  // stay readable through it.
  auto buffered = std::make_shared<BufferedSource>(raw, 8192);
  server_ = NewServer(buffered, sink_);
  ASSERT_FALSE(server_->ReceiveRequest().error());
  // The bytes after the head stay in the caller's buffer.
  EXPECT_EQ(buffered->buffered(), "left");
}

TEST_F(ServerHttpTest, SendResponseWritesTheWholeReplyOnce) {
  Start("");
  Response reply;
  reply.Status = 200;
  reply.Headers.SetKeyValue("X-Request-Id", "from-header");
  // A newline inside a header value goes out as a space.
  reply.Headers.SetKeyValue("Vantorel-Plugin-Error-Code", "first\nsecond");
  // The TransactionID field wins over an X-Request-Id header set by hand.
  reply.TransactionID = "from-field";
  reply.Body = EmptySource();
  ASSERT_FALSE(server_->SendResponse(reply));
  // The server adds Connection: close itself, and the reason phrase comes from the status code.
  EXPECT_EQ(sink_->bytes(),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nVantorel-Plugin-Error-Code: first second\r\n"
            "X-Request-Id: from-field\r\n\r\n");
}

TEST_F(ServerHttpTest, FailedSendsLeaveTheStreamUntouched) {
  Start("");
  Response bad_status;
  EXPECT_EQ(server_->SendResponse(bad_status).Text(), "invalid WriteHeader code 0");
  Response bad_body;
  bad_body.Status = 200;
  bad_body.Body = std::make_shared<testing::PieceSource>("abc", 1, "gone");
  EXPECT_EQ(server_->SendResponse(bad_body).Text(), "gone");
  // Neither failure wrote anything: the reply is only written once its body has been read in full.
  EXPECT_EQ(sink_->bytes(), "");
}

TEST_F(ServerHttpTest, WriteErrorsAreReturned) {
  server_ = NewServer(EmptySource(), std::make_shared<BrokenSink>());
  Response reply;
  reply.Status = 200;
  EXPECT_EQ(server_->SendResponse(reply).Text(), "pipe closed");
}

TEST_F(ServerHttpTest, SetReqRespStreamReplacesBothStreams) {
  Start("");
  auto other_sink = std::make_shared<StringSink>();
  // Both streams are swapped after the routes were registered; those routes stay in force for the
  // next request.
  server_->SetReqRespStream(MakeStringSource("GET /os-patching/assessment HTTP/1.1\r\n\r\n"), other_sink);
  base::Result<Request> req = server_->ReceiveRequest();
  ASSERT_FALSE(req.error()) << req.error().Text();
  EXPECT_EQ(req.value().Route, assessment_);
  Response reply;
  reply.Status = 204;
  ASSERT_FALSE(server_->SendResponse(reply));
  // The first 24 bytes are the status line up to its carriage return; the old sink stays empty.
  EXPECT_EQ(other_sink->bytes().substr(0, 24), "HTTP/1.1 204 No Content\r");
  EXPECT_EQ(sink_->bytes(), "");
}

}  // namespace
}  // namespace protocol::http
