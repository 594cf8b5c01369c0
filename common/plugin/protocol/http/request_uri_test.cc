/*
 * Table-driven tests for ParseRequestUri. Each accepted target is checked for its decoded path,
 * its host and the path and query that PathAndQuery writes back. Each rejected target is checked
 * for the exact error text it yields.
 */
#include "common/plugin/protocol/http/request_uri.h"

#include <gtest/gtest.h>

namespace protocol::http {
namespace {

// One accepted target and what parsing it must give; an empty host means the target had no
// authority.
struct UriCase {
  std::string target;
  std::string path;            // decoded path
  std::string path_and_query;  // written out again
  std::string host;
};

// Lets gtest name a failing case by its target instead of dumping the struct's bytes.
void PrintTo(const UriCase& c, std::ostream* os) { *os << c.target; }

class RequestUriTest : public ::testing::TestWithParam<UriCase> {};

// ASSERT stops the case on a parse error, because value() would then hold nothing to compare.
TEST_P(RequestUriTest, ParsesAndWritesOutAgain) {
  const UriCase& c = GetParam();
  base::Result<RequestUri> uri = ParseRequestUri(c.target);
  ASSERT_FALSE(uri.error()) << uri.error().Text();
  EXPECT_EQ(uri.value().path, c.path);
  EXPECT_EQ(uri.value().PathAndQuery(), c.path_and_query);
  EXPECT_EQ(uri.value().host, c.host);
}

// Covers origin-form paths with and without a query, a bare "?" that PathAndQuery keeps, and
// escapes kept as sent beside bytes escaped on output. Also covers "*", and absolute URIs whose
// scheme case and userinfo do not reach host. A bracketed IPv6 host's "%25" decodes to "%", an
// authority with no path gives an empty path, and an opaque URI gives neither host nor path.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUriTest,
    ::testing::Values(UriCase{"/os-patching/assessment", "/os-patching/assessment", "/os-patching/assessment", ""},
                      UriCase{"/os-patching/assessment?x=1", "/os-patching/assessment", "/os-patching/assessment?x=1", ""},
                      UriCase{"/a?", "/a", "/a?", ""},
                      UriCase{"/a%20b", "/a b", "/a%20b", ""},
                      // The sender's valid escaping is kept as sent.
                      UriCase{"/a%2Fb", "/a/b", "/a%2Fb", ""},
                      UriCase{"/%41", "/A", "/%41", ""},
                      // Bytes that must be escaped are escaped on the way out.
                      UriCase{"/a#b", "/a#b", "/a%23b", ""},
                      UriCase{"/caf\xC3\xA9", "/caf\xC3\xA9", "/caf%C3%A9", ""},
                      UriCase{"//double", "//double", "//double", ""},
                      UriCase{"*", "*", "*", ""},
                      UriCase{"http://host:80/p?q", "/p", "/p?q", "host:80"},
                      UriCase{"HTTP://user:pw@h/p", "/p", "/p", "h"},
                      UriCase{"http://[fe80::1%25en0]:8080/", "/", "/", "[fe80::1%en0]:8080"},
                      UriCase{"http://host", "", "", "host"},
                      UriCase{"mailto:someone", "", "", ""}));

// Each parameter pairs a target with the whole error text expected, including the parse prefix.
class RequestUriErrorTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// The full message is compared, so any change in an error's wording fails this test.
TEST_P(RequestUriErrorTest, FailsWithTheUrlErrorText) {
  EXPECT_EQ(ParseRequestUri(GetParam().first).error().Text(), GetParam().second);
}

// Rejections cover a relative path, the empty target, an empty scheme, two truncated escapes, a
// control character, a non-numeric port, an unclosed bracket, an escape in a plain host name, a
// space in a host name and a brace in userinfo.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUriErrorTest,
    ::testing::Values(std::pair{"a/b", "parse \"a/b\": invalid URI for request"},
                      std::pair{"", "parse \"\": empty url"},
                      std::pair{":x", "parse \":x\": missing protocol scheme"},
                      std::pair{"/%", "parse \"/%\": invalid URL escape \"%\""},
                      std::pair{"/%4", "parse \"/%4\": invalid URL escape \"%4\""},
                      std::pair{"/a\tb", "parse \"/a\\tb\": net/url: invalid control character in URL"},
                      std::pair{"http://h:x/", "parse \"http://h:x/\": invalid port \":x\" after host"},
                      std::pair{"http://[::1/", "parse \"http://[::1/\": missing ']' in host"},
                      std::pair{"http://h%41/", "parse \"http://h%41/\": invalid URL escape \"%41\""},
                      std::pair{"http://a b/", "parse \"http://a b/\": invalid character \" \" in host name"},
                      std::pair{"http://u{@h/", "parse \"http://u{@h/\": net/url: invalid userinfo"}));

}  // namespace
}  // namespace protocol::http
