/*
 * Tests ReadRequest over a PieceSource that hands its input out in pieces of a chosen size, placed
 * behind a BufferedSource. Table-driven suites check body framing at several piece sizes, body
 * decoding errors, and the exact error text for malformed heads. Further tests check the head byte
 * bound, canonical header names and the removal of consumed framing headers. They also check that
 * the head returns before any body bytes are fetched, so source errors in the body surface only
 * when it is read.
 */
#include "common/plugin/protocol/http/request_reader.h"

#include <gtest/gtest.h>

#include "common/plugin/protocol/http/read_errors.h"
#include "common/plugin/protocol/http/test_sources.h"

namespace protocol::http {
namespace {

using testing::PieceSource;

// Small `piece` values make lines and chunks straddle read boundaries; `limit` becomes the head
// budget.
base::Result<ParsedRequest> Parse(const std::string& input, size_t piece = 1 << 20, size_t limit = kMaxHeadBytes) {
  auto in = std::make_shared<BufferedSource>(std::make_shared<PieceSource>(input, piece));
  return ReadRequest(in, limit);
}

struct FramingCase {
  const char* name;
  std::string input;
  std::string body;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ::testing::TestWithParam<std::tuple<FramingCase, size_t>> {};

// Each case runs with pieces of 1, 7 and 1 << 20 bytes. The body must be exactly the framed bytes,
// so anything after it, such as "EXTRA" or "NEXT", is left unread.
TEST_P(FramingTest, BodyIsFramedAsDeclared) {
  const auto& [c, piece] = GetParam();
  base::Result<ParsedRequest> req = Parse(c.input, piece);
  ASSERT_FALSE(req.error()) << req.error().Text();
  base::Result<std::string> body = ReadAll(*req.value().body);
  ASSERT_FALSE(body.error()) << body.error().Text();
  EXPECT_EQ(body.value(), c.body);
}

// Chunk sizes are hex and may carry ";ext" extensions: "A" is 10 bytes, and "5" then "6;ext=1"
// give "hello" plus " world". Without a length, HTTP/1.1 has no body unless Connection lists close
// in any letter case. HTTP/1.0 reads to the end and treats chunked framing as plain body bytes.
const FramingCase kFramingCases[] = {
    {"ContentLength", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA", "hello"},
    {"ContentLengthZero", "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\nignored", ""},
    {"ContentLengthWithLeadingZeros", "POST /x HTTP/1.1\r\nContent-Length: 003\r\n\r\nabcdef", "abc"},
    {"EqualDuplicateLengths", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nabc", "ab"},
    {"Chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\nNEXT",
     "hello world"},
    {"ChunkedUpperCaseCodingAndHex", "POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n",
     "0123456789"},
    {"ChunkedWithTrailer", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc"},
    {"ChunkedOverridesLength",
     "POST /x HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc"},
    {"Http11WithoutLengthHasNoBody", "POST /x HTTP/1.1\r\nHost: h\r\n\r\nnot a body", ""},
    {"Http10RunsToTheEnd", "POST /x HTTP/1.0\r\n\r\nall of\r\nthis", "all of\r\nthis"},
    {"ConnectionCloseRunsToTheEnd", "POST /x HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\nrest", "rest"},
    {"Http10IgnoresTransferEncoding", "POST /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", "3\r\nabc"},
    {"Http10WithLength", "POST /x HTTP/1.0\r\nContent-Length: 2\r\n\r\nabc", "ab"},
    {"EmptyLengthValueIsNoLength", "POST /x HTTP/1.1\r\nContent-Length: \r\n\r\nabc", ""},
};

// Test names join the case name and the piece size, for example "Chunked_Piece7".
INSTANTIATE_TEST_SUITE_P(Cases, FramingTest,
                         ::testing::Combine(::testing::ValuesIn(kFramingCases), ::testing::Values(1, 7, 1 << 20)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_Piece" +
                                  std::to_string(std::get<1>(p.param));
                         });

struct BodyErrorCase {
  const char* name;
  std::string input;
  std::string body_before_error;
  std::string error;
};

void PrintTo(const BodyErrorCase& c, std::ostream* os) { *os << c.name; }

class BodyErrorTest : public ::testing::TestWithParam<BodyErrorCase> {};

// Pieces of 3 bytes split chunk lines and data across reads. The bytes decoded before the error
// must still be handed out, and the error text must match.
TEST_P(BodyErrorTest, ReportsTheDecodingError) {
  const BodyErrorCase& c = GetParam();
  base::Result<ParsedRequest> req = Parse(c.input, 3);
  ASSERT_FALSE(req.error()) << req.error().Text();
  std::string body;
  EXPECT_EQ(AppendAll(*req.value().body, &body).Text(), c.error);
  EXPECT_EQ(body, c.body_before_error);
}

const char kChunked[] = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each case stops at a different stage of chunk decoding: data cut short, no "\r\n" after chunk
// data, a bad or empty hex size, a size of 2^64, an overlong size line, or a trailer that is cut
// off or never ends.
const BodyErrorCase kBodyErrorCases[] = {
    {"ShortLength", "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "abc", "unexpected EOF"},
    {"ChunkCutOff", std::string(kChunked) + "5\r\nab", "ab", "unexpected EOF"},
    {"NoLastChunk", std::string(kChunked) + "2\r\nab\r\n", "ab", "unexpected EOF"},
    {"BadChunkEnd", std::string(kChunked) + "2\r\nabXY1\r\nc\r\n0\r\n\r\n", "ab", "malformed chunked encoding"},
    {"BadSizeByte", std::string(kChunked) + "2x\r\nab\r\n0\r\n\r\n", "", "invalid byte in chunk length"},
    {"EmptySize", std::string(kChunked) + "\r\nab\r\n0\r\n\r\n", "", "empty hex number for chunk length"},
    {"SizeOverflow", std::string(kChunked) + "10000000000000000\r\n", "", "http chunk length too large"},
    {"LongSizeLine", std::string(kChunked) + "1;" + std::string(5000, 'e') + "\r\na\r\n0\r\n\r\n", "",
     "header line too long"},
    {"TrailerCutOff", std::string(kChunked) + "1\r\na\r\n0\r\n", "a", "http: unexpected EOF reading trailer"},
    {"TrailerWithoutEnd", std::string(kChunked) + "1\r\na\r\n0\r\nX: 1\r\n", "a",
     "http: suspiciously long trailer after chunked body"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BodyErrorTest, ::testing::ValuesIn(kBodyErrorCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Each of the 400 chunks carries one data byte beside a 100-byte extension, so non-data far
// outweighs data. The head still parses; only the body read fails.
TEST(ChunkedTest, ManyTinyChunksWithLongExtensionsAreRefused) {
  std::string input = kChunked;
  for (int i = 0; i < 400; ++i) input += "1;" + std::string(100, 'e') + "\r\nx\r\n";
  input += "0\r\n\r\n";
  base::Result<ParsedRequest> req = Parse(input);
  ASSERT_FALSE(req.error());
  EXPECT_EQ(ReadAll(*req.value().body).error().Text(), "chunked encoding contains too much non-data");
}

TEST(ChunkedTest, HandsOverBufferedDataWithoutWaitingForTheNextChunk) {
  // The source fails once the first chunk is consumed: a read must return
  // the chunk's bytes before it asks for more input.
  auto source = std::make_shared<PieceSource>(std::string(kChunked) + "3\r\nabc", 1 << 20, "stalled");
  base::Result<ParsedRequest> req = ReadRequest(std::make_shared<BufferedSource>(source));
  ASSERT_FALSE(req.error());
  char buf[16];
  base::Result<size_t> got = req.value().body->Read(buf, sizeof buf);
  ASSERT_FALSE(got.error()) << got.error().Text();
  EXPECT_EQ(std::string(buf, got.value()), "abc");
  // Only the next read reaches the failing source and reports its error.
  EXPECT_EQ(req.value().body->Read(buf, sizeof buf).error().Text(), "stalled");
}

// Covers canonical names ("content-TYPE" becomes "Content-Type"), trimmed values, repeated names
// kept in order, continuation lines joined by single spaces, a name with a space kept as sent, and
// an empty value.
TEST(RequestReaderTest, ParsesTheRequestLineAndCanonicalNames) {
  base::Result<ParsedRequest> req = Parse(
      "DELETE /os-patching/assessment?x=1 HTTP/1.1\r\n"
      "x-request-id: abc\r\n"
      "content-TYPE:  text/json \r\n"
      "X-Multi: one\r\n"
      "x-multi: two\r\n"
      "Folded: first\r\n   second\r\n\tthird\r\n"
      "Odd Name : kept as sent\r\n"
      "Empty:\r\n"
      "\r\n");
  ASSERT_FALSE(req.error()) << req.error().Text();
  const ParsedRequest& r = req.value();
  EXPECT_EQ(r.method, "DELETE");
  EXPECT_EQ(r.target, "/os-patching/assessment?x=1");
  EXPECT_EQ(r.proto, "HTTP/1.1");
  EXPECT_EQ(r.uri.path, "/os-patching/assessment");
  EXPECT_EQ(r.uri.raw_query, "x=1");
  EXPECT_EQ(r.headers.GetKeyValue("X-Request-Id"), "abc");
  EXPECT_EQ(r.headers.GetKeyValue("Content-Type"), "text/json");
  EXPECT_EQ(r.headers.GetKeyValues("X-Multi"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.headers.GetKeyValue("Folded"), "first second third");
  EXPECT_EQ(r.headers.GetKeyValue("Odd Name "), "kept as sent");
  EXPECT_TRUE(r.headers.Has("Empty"));
  EXPECT_EQ(r.headers.GetKeyValue("Empty"), "");
  // Has looks the name up as given, so after canonicalization the lower-case form is absent.
  EXPECT_FALSE(r.headers.Has("x-request-id"));
}

TEST(RequestReaderTest, AcceptsBareLineFeeds) {
  base::Result<ParsedRequest> req = Parse("GET /a HTTP/1.1\nA: b\n\n");
  ASSERT_FALSE(req.error()) << req.error().Text();
  EXPECT_EQ(req.value().headers.GetKeyValue("A"), "b");
}

TEST(RequestReaderTest, ConsumedFramingHeadersAreRemoved) {
  // Chunked framing consumes Transfer-Encoding and drops the Content-Length sent beside it, so
  // neither remains.
  base::Result<ParsedRequest> req =
      Parse("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 9\r\n\r\n0\r\n\r\n");
  ASSERT_FALSE(req.error());
  EXPECT_FALSE(req.value().headers.Has("Transfer-Encoding"));
  EXPECT_FALSE(req.value().headers.Has("Content-Length"));
}

TEST(RequestReaderTest, PragmaNoCacheAlsoReadsAsCacheControl) {
  base::Result<ParsedRequest> req = Parse("GET / HTTP/1.1\r\nPragma: no-cache\r\n\r\n");
  ASSERT_FALSE(req.error());
  EXPECT_EQ(req.value().headers.GetKeyValue("Cache-Control"), "no-cache");
}

struct MalformedCase {
  const char* name;
  std::string input;
  std::string error;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, FailsWithTheReadersText) {
  const MalformedCase& c = GetParam();
  // Each input is parsed in one-byte pieces and as a single piece; the error text must not depend
  // on where reads split.
  for (size_t piece : {size_t{1}, size_t{1} << 20}) {
    base::Result<ParsedRequest> req = Parse(c.input, piece);
    EXPECT_EQ(req.error().Text(), c.error) << "piece " << piece;
  }
}

// Empty input reports "EOF", while input cut off after a request line has started reports
// "unexpected EOF". "GET  HTTP/1.1" has an empty target between its two spaces. "GET /a b
// HTTP/1.1" fails on the version because the line splits at its first two spaces. Texts are quoted
// as a Go program quotes them, with a tab as \t and byte 1 as \x01.
const MalformedCase kMalformedCases[] = {
    {"Empty", "", "EOF"},
    {"EndsInRequestLine", "GET / HTTP/1.1", "unexpected EOF"},
    {"EndsInHeaders", "GET / HTTP/1.1\r\nHost: x\r\n", "unexpected EOF"},
    {"EndsInFoldedHeader", "GET / HTTP/1.1\r\nHost: x\r\n  y", "unexpected EOF"},
    {"OneWord", "GARBAGE\r\n\r\n", "malformed HTTP request \"GARBAGE\""},
    {"TwoWords", "GET /\r\n\r\n", "malformed HTTP request \"GET /\""},
    {"QuotedLikeGo", "GET\t/\x01\r\n\r\n", "malformed HTTP request \"GET\\t/\\x01\""},
    {"BadVersion", "GET / HTTP/1.1.1\r\n\r\n", "malformed HTTP version \"HTTP/1.1.1\""},
    {"SpaceInTarget", "GET /a b HTTP/1.1\r\n\r\n", "malformed HTTP version \"b HTTP/1.1\""},
    {"LowerCaseVersion", "GET / http/1.1\r\n\r\n", "malformed HTTP version \"http/1.1\""},
    {"BadMethod", "G(T / HTTP/1.1\r\n\r\n", "invalid method \"G(T\""},
    {"EmptyMethod", " / HTTP/1.1\r\n\r\n", "invalid method \"\""},
    {"RelativeTarget", "GET os-patching HTTP/1.1\r\n\r\n", "parse \"os-patching\": invalid URI for request"},
    {"EmptyTarget", "GET  HTTP/1.1\r\n\r\n", "parse \"\": empty url"},
    {"BadEscape", "GET /a%zz HTTP/1.1\r\n\r\n", "parse \"/a%zz\": invalid URL escape \"%zz\""},
    {"ControlInTarget", "GET /a\x7f HTTP/1.1\r\n\r\n", "parse \"/a\\x7f\": net/url: invalid control character in URL"},
    {"NoColon", "GET / HTTP/1.1\r\nNoColonHere\r\n\r\n", "malformed MIME header: missing colon: \"NoColonHere\""},
    {"BadNameByte", "GET / HTTP/1.1\r\nBad(Name: v\r\n\r\n", "malformed MIME header line: Bad(Name: v"},
    {"EmptyName", "GET / HTTP/1.1\r\n: v\r\n\r\n", "malformed MIME header line: : v"},
    {"ControlInValue", "GET / HTTP/1.1\r\nA: b\x01" "c\r\n\r\n", "malformed MIME header line: A: b\x01" "c"},
    {"LeadingSpace", "GET / HTTP/1.1\r\n Host: x\r\n\r\n", "malformed MIME header initial line:  Host: x"},
    {"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", "too many Host headers"},
    {"BadLength", "POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", "bad Content-Length \"12a\""},
    {"NegativeLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "bad Content-Length \"-1\""},
    {"HugeLength", "POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n",
     "bad Content-Length \"9223372036854775808\""},
    {"DifferentLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
     "http: message cannot contain multiple Content-Length headers; got [\"1\" \"2\"]"},
    {"UnsupportedCoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
     "unsupported transfer encoding: \"gzip\""},
    {"TwoCodings", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
     "too many transfer encodings: [\"gzip\" \"chunked\"]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTest, ::testing::ValuesIn(kMalformedCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HeadBoundTest, HeadsUpToTheBoundAreRead) {
  // The head is 16 + 3 + 100 + 4 = 123 bytes, blank line included. It passes with a budget of 123
  // and fails with 122, so the bound is inclusive.
  const std::string head = "GET / HTTP/1.1\r\nA: " + std::string(100, 'v') + "\r\n\r\n";
  EXPECT_FALSE(Parse(head, 1 << 20, head.size()).error());
  EXPECT_EQ(Parse(head, 1 << 20, head.size() - 1).error().Text(), "request head too large");
}

TEST(HeadBoundTest, OversizedHeadsFailWithoutReadingEverything) {
  struct Case {
    const char* name;
    std::string input;
  };
  // `big` alone exceeds the budget, so a single long line, many lines or endless folding each must
  // trip the bound.
  const std::string big(kMaxHeadBytes + 10, 'a');
  const Case cases[] = {
      {"LongRequestLine", "GET /" + big + " HTTP/1.1\r\n\r\n"},
      {"LongHeaderLine", "GET / HTTP/1.1\r\nA: " + big + "\r\n\r\n"},
      {"ManyHeaders", [] {
         std::string s = "GET / HTTP/1.1\r\n";
         while (s.size() <= kMaxHeadBytes) s += "X-Many: value\r\n";
         return s + "\r\n";
       }()},
      {"EndlessFolding", "GET / HTTP/1.1\r\nA: b\r\n" + std::string(kMaxHeadBytes, ' ') + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Another kMaxHeadBytes of 'z' follows the head in 64 KiB pieces, so a reader that ignored the
    // budget would go past the limit checked below.
    auto source = std::make_shared<PieceSource>(c.input + std::string(kMaxHeadBytes, 'z'), 1 << 16);
    base::Result<ParsedRequest> req = ReadRequest(std::make_shared<BufferedSource>(source));
    EXPECT_TRUE(req.error().Is(ErrHeadTooLarge())) << c.name << ": " << req.error().Text();
    // The reader may overrun the budget by at most one BufferedSource::kDefaultSize fill.
    EXPECT_LE(source->offset(), kMaxHeadBytes + BufferedSource::kDefaultSize) << c.name;
  }
}

TEST(LazyBodyTest, TheHeadIsReturnedBeforeTheBodyArrives) {
  // The body's bytes are not available yet: reading past the head fails.
  const std::string head = "POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\n";
  auto source = std::make_shared<PieceSource>(head, 1 << 20, "would block");
  base::Result<ParsedRequest> req = ReadRequest(std::make_shared<BufferedSource>(source));
  ASSERT_FALSE(req.error()) << req.error().Text();
  // A single source read delivered the whole head, and no read for body bytes happened before the
  // head was returned.
  EXPECT_EQ(source->reads(), 1);
  EXPECT_EQ(ReadAll(*req.value().body).error().Text(), "would block");
}

TEST(LazyBodyTest, ASourceErrorInsideTheHeadIsReturned) {
  // The source's own error, not ErrUnexpectedEof, is returned when the source fails inside the
  // header block.
  auto source = std::make_shared<PieceSource>("GET / HTTP/1.1\r\nA: b", 1 << 20, "pipe failed");
  base::Result<ParsedRequest> req = ReadRequest(std::make_shared<BufferedSource>(source));
  EXPECT_EQ(req.error().Text(), "pipe failed");
}

}  // namespace
}  // namespace protocol::http
