/*
 * Tests Server::Serve end to end against an in-memory transport. The transport hands out a request
 * set by the test, matches routes by exact path and records every reply with the moment it was
 * written. Each test arranges the read (a request, a read error, a throw or a block) before Serve.
 * Serve returns once the one request is answered or the request timeout passes, and the test then
 * inspects the recorded replies and the ERROR log. Timing checks measure from start_, taken just
 * before Serve, against the fixture's 500 ms request timeout.
 */
#include "src/handler/server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "common/plugin/protocol/byte_stream.h"
#include "src/handler/route.h"
#include "tests/fakes/logger/recording_log.h"

namespace handler {
namespace {

using namespace std::chrono_literals;

// One reply as the transport saw it: the body is drained from its stream, and at is the write time
// used by the timing checks.
struct SentReply {
  int status;
  protocol::Headers headers;
  std::string body;
  std::string txid;
  std::chrono::steady_clock::time_point at;
};

// A transport whose request is given by the test; it matches routes by exact path.
class FakeTransport final : public protocol::Server {
 public:
  // Returned by every read; an error here is handed back unchanged and no route is matched.
  base::Result<protocol::Request> next = protocol::Request{};
  std::chrono::milliseconds delay{0};
  // The reader waits on a predicate that is always false, so it stays blocked for the rest of the
  // process, like standard input with nothing coming.
  bool block_forever = false;
  bool throw_on_read = false;

  // Checks run in order: throw, then block, then delay, then copy next and attach the first route
  // whose path is equal. With no match, Route stays null and the server answers 404.
  base::Result<protocol::Request> ReceiveRequest() override {
    if (throw_on_read) throw std::runtime_error("reader boom");
    if (block_forever) {
      std::unique_lock<std::mutex> lock(never_mu_);
      never_.wait(lock, [] { return false; });
    }
    std::this_thread::sleep_for(delay);
    base::Result<protocol::Request> r = next;
    for (const auto& route : routes_) {
      if (!r.error() && route->Path == r.value().Path) {
        r.value().Route = route;
        // Stopping at the first match is what FirstOfTwoEqualPaths relies on.
        break;
      }
    }
    return r;
  }
  void RegisterRoutes(const std::vector<std::shared_ptr<const protocol::Route>>& routes) override { routes_ = routes; }
  base::Error SendResponse(const protocol::Response& r) override {
    // A null body is recorded as an empty string.
    std::string body = r.Body ? protocol::ReadAll(*r.Body).value() : "";
    std::lock_guard<std::mutex> lock(mu_);
    // The reply is recorded even when the write is made to fail, so tests still see what was
    // attempted.
    sent_.push_back({r.Status, r.Headers, body, r.TransactionID, std::chrono::steady_clock::now()});
    cv_.notify_all();
    return fail_writes ? base::NewError("broken pipe") : base::Error();
  }
  void SetReqRespStream(std::shared_ptr<protocol::ByteSource>, std::shared_ptr<protocol::ByteSink>) override {}

  // Copied under the lock because the reader task may write an error reply at the same time.
  std::vector<SentReply> sent() {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  bool fail_writes = false;

 private:
  std::vector<std::shared_ptr<const protocol::Route>> routes_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<SentReply> sent_;
  std::mutex never_mu_;
  std::condition_variable never_;
};

class ServerTest : public ::testing::Test {
 protected:
  // All timing bounds below are derived from this 500 ms wait for the request.
  ServerTest() { cfg_.RequestTimeout = 500ms; }

  // A new Server per call; start_ is taken first, so reply times include the whole wait.
  void Serve(std::vector<std::shared_ptr<const protocol::Route>> routes = {}) {
    start_ = std::chrono::steady_clock::now();
    Server().Serve(transport_, std::move(routes), cfg_, log_);
  }
  void Request(const std::string& path) {
    protocol::Request r;
    r.Path = path;
    transport_->next = r;
  }
  static std::shared_ptr<const protocol::Route> RouteTo(std::string path, protocol::HandleRoute handle) {
    return std::make_shared<protocol::Route>(protocol::Route{std::move(path), std::move(handle)});
  }
  // The expected status is the error status passed in, not the 200 written before SetError. The
  // body and the error-code header both carry the error text, and the transaction id is always
  // empty.
  void ExpectErrorReply(const SentReply& r, int status, const std::string& text) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, text);
    EXPECT_EQ(r.txid, "");
    EXPECT_EQ(r.headers, (protocol::Headers{{"Content-Type", {"text/plain"}},
                                             {"Vantorel-Plugin-Broker-Path", {"/errors"}},
                                             {"Vantorel-Plugin-Error-Code", {text}}}));
  }

  config::OsPatchingPluginConfig cfg_;
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  std::shared_ptr<fakes::RecordingLog> log_ = std::make_shared<fakes::RecordingLog>();
  std::chrono::steady_clock::time_point start_;
};

// The unknown path leaves Route null, so the handler never runs and only the two error-reply log
// lines appear.
TEST_F(ServerTest, UnknownPathGetsTheNotFoundReply) {
  Request("/os-patching/unknown");
  Serve({RouteTo("/os-patching/assessment", [](const protocol::Request&) -> protocol::RouteResult {
    ADD_FAILURE() << "must not run";
    return protocol::RouteResult::Panicked();
  })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectErrorReply(sent[0], 404, "ErrInvalidPluginPath");
  EXPECT_EQ(log_->Messages("ERROR"), (std::vector<std::string>{"SERVER_ERROR error details: ErrInvalidPluginPath",
                                                                "SERVER_ERROR response failure: Status 404"}));
}

TEST_F(ServerTest, HandlerReplyIsSentAsItIs) {
  Request("/a");
  Serve({RouteTo("/a", [](const protocol::Request& r) -> protocol::RouteResult {
    EXPECT_EQ(r.Path, "/a");
    protocol::Response reply;
    reply.Status = 200;
    reply.TransactionID = "t9";
    reply.Body = protocol::MakeStringSource("{}");
    return reply;
  })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 200);
  EXPECT_EQ(sent[0].body, "{}");
  // The transaction id comes from the handler's reply, not from the request.
  EXPECT_EQ(sent[0].txid, "t9");
  EXPECT_TRUE(log_->Messages("ERROR").empty());
}

// A result carrying an error discards its 400 reply; the agent gets a 500 whose text is the error.
TEST_F(ServerTest, HandlerErrorDropsItsReplyForA500) {
  Request("/a");
  Serve({RouteTo("/a", [](const protocol::Request&) -> protocol::RouteResult {
    protocol::Response reply;
    reply.Status = 400;
    return {reply, base::NewError("empty task input")};
  })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectErrorReply(sent[0], 500, "empty task input");
  EXPECT_EQ(log_->Messages("ERROR").front(), "SERVER_ERROR error while handle request: empty task input");
}

// A result with neither reply nor error is answered with ErrNoResponse.
TEST_F(ServerTest, HandlerWithNeitherReplyNorErrorGetsA500) {
  Request("/a");
  Serve({RouteTo("/a",
                 [](const protocol::Request&) -> protocol::RouteResult { return protocol::RouteResult::Panicked(); })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectErrorReply(sent[0], 500, "ErrNoResponse");
}

// RunRoute's catch logs the throw and leaves the result Panicked, so the server sees no reply and
// answers ErrNoResponse.
TEST_F(ServerTest, HandlerWhoseRouteCaughtAFailureGetsA500) {
  Request("/a");
  const PanicLine panic{"X_PANIC", "Panic occurred, Recovered: %v, Stack trace: %s", "route.Handle"};
  Serve({RouteTo("/a", [this, panic](const protocol::Request& r) {
    RouteDeclaration<NoInput> route;
    route.panic = panic;
    route.work = [](const std::string&, const NoInput&) -> protocol::RouteResult { throw std::runtime_error("boom"); };
    return RunRoute(log_, route, r);
  })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectErrorReply(sent[0], 500, "ErrNoResponse");
}

TEST_F(ServerTest, ReplyWithAStatusTheWriterRefusesGetsA500) {
  // Each status falls outside what the writer accepts. Each round gets a fresh transport and log;
  // for example, 99 gives "invalid WriteHeader code 99".
  for (int status : {0, 99, 1000}) {
    transport_ = std::make_shared<FakeTransport>();
    log_ = std::make_shared<fakes::RecordingLog>();
    Request("/a");
    Serve({RouteTo("/a", [status](const protocol::Request&) -> protocol::RouteResult {
      protocol::Response reply;
      reply.Status = status;
      reply.Body = protocol::MakeStringSource("{}");
      return reply;
    })});
    const auto sent = transport_->sent();
    ASSERT_EQ(sent.size(), 1u) << status;
    const std::string text = "invalid WriteHeader code " + std::to_string(status);
    ExpectErrorReply(sent[0], 500, text);
    EXPECT_EQ(log_->Messages("ERROR").front(), "SERVER_ERROR error while sending response: " + text);
  }
}

// The fake transport stops at the first equal path, so only the first handler runs.
TEST_F(ServerTest, FirstOfTwoEqualPathsWins) {
  Request("/same");
  Serve({RouteTo("/same", [](const protocol::Request&) -> protocol::RouteResult {
           protocol::Response r;
           r.Status = 200;
           return r;
         }),
         RouteTo("/same", [](const protocol::Request&) -> protocol::RouteResult {
           ADD_FAILURE() << "second route reached";
           return protocol::RouteResult::Panicked();
         })});
  ASSERT_EQ(transport_->sent().size(), 1u);
}

// The reader task sends the first reply at once. The slot is never filled, so the main flow waits
// the full 500 ms and sends ErrRequestNotReceive. The 490 ms bound leaves slack for clock
// granularity.
TEST_F(ServerTest, FailedReadGivesTwoRepliesTheSecondAfterTheTimeout) {
  transport_->next = base::NewError("EOF");
  Serve();
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectErrorReply(sent[0], 500, "ErrOsPatchingMsgListener, EOF");
  ExpectErrorReply(sent[1], 500, "ErrRequestNotReceive");
  EXPECT_LT(sent[0].at - start_, 300ms);
  EXPECT_GE(sent[1].at - start_, 490ms);
  EXPECT_EQ(log_->Messages("ERROR"),
            (std::vector<std::string>{"SERVER_ERROR error details: ErrOsPatchingMsgListener, EOF",
                                      "SERVER_ERROR response failure: Status 500",
                                      "SERVER_ERROR failed to handle request: ErrRequestNotReceive",
                                      "SERVER_ERROR error details: ErrRequestNotReceive",
                                      "SERVER_ERROR response failure: Status 500"}));
}

// A reader that fails unexpectedly on its own task is a request that could
// not be read: its panic line, then the two replies of a failed read.
TEST_F(ServerTest, ReaderThatThrowsAnswersAsAFailedRead) {
  // CatchPanic turns the throw into the read error "reader boom", so the replies match a failed
  // read. The panic line is logged on the reader's thread with an empty transaction id.
  transport_->throw_on_read = true;
  Serve();
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectErrorReply(sent[0], 500, "ErrOsPatchingMsgListener, reader boom");
  ExpectErrorReply(sent[1], 500, "ErrRequestNotReceive");
  const auto errors = log_->Records("ERROR");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].message,
            "SERVER_ERROR Panic occurred, Recovered: reader boom, Stack trace: in handler.Server.receiveRequest");
  EXPECT_EQ(errors[0].txid, "");
  EXPECT_NE(errors[0].thread, std::this_thread::get_id());
}

// Only the timeout reply is sent. The 1500 ms upper bound shows Serve returns without waiting for
// the blocked reader.
TEST_F(ServerTest, NoRequestWithinTheTimeoutGivesOneReply) {
  transport_->block_forever = true;
  Serve();
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectErrorReply(sent[0], 500, "ErrRequestNotReceive");
  EXPECT_GE(sent[0].at - start_, 490ms);
  EXPECT_LT(sent[0].at - start_, 1500ms);
}

// The handler sleeps twice the 300 ms timeout and still answers 200, because the deadline only
// bounds waiting for the request.
TEST_F(ServerTest, RequestTimeoutBoundsOnlyTheArrival) {
  cfg_.RequestTimeout = 300ms;
  Request("/slow");
  Serve({RouteTo("/slow", [](const protocol::Request&) -> protocol::RouteResult {
    std::this_thread::sleep_for(600ms);
    protocol::Response r;
    r.Status = 200;
    return r;
  })});
  const auto sent = transport_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, 200);
}

// With no routes registered, the request gets the 404 error reply. Its failed write is the last
// ERROR line.
TEST_F(ServerTest, WriteFailureIsLogged) {
  transport_->fail_writes = true;
  Request("/nowhere");
  Serve();
  EXPECT_EQ(log_->Messages("ERROR").back(), "SERVER_ERROR error while sending response: broken pipe");
}

}  // namespace
}  // namespace handler
