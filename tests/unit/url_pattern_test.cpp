#include "util/url_pattern.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quarle::util {
namespace {

UrlPattern must_parse(const char* pattern) {
  auto parsed = UrlPattern::parse(pattern);
  if (!parsed) ADD_FAILURE() << parsed.error().message;
  return parsed ? std::move(*parsed) : *UrlPattern::parse("a:b");
}

// One URL tested against one pattern.
struct MatchCase {
  const char* pattern;
  const char* url;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\" url \"" << c.url << "\"";
}

class UrlPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatch, TestsTheUrl) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(must_parse(c.pattern).test(std::string_view(c.url)), c.matches);
}

constexpr const char* kCloud = "https://cloud.quarle.app/*";

// The grant pattern of the cloud host: HTTPS on the default port, any path, that host only.
INSTANTIATE_TEST_SUITE_P(
    CloudHost, UrlPatternMatch,
    testing::Values(MatchCase{kCloud, "https://cloud.quarle.app/", true},
                    MatchCase{kCloud, "https://cloud.quarle.app", true},
                    MatchCase{kCloud, "https://cloud.quarle.app/a/b?q=1#f", true},
                    MatchCase{kCloud, "https://CLOUD.Quarle.APP/x", true},
                    MatchCase{kCloud, "https://cloud.quarle.app:443/", true},
                    // Full-width letters parse to the very same host.
                    MatchCase{kCloud, "https://\uFF43loud.quarle.app/", true},
                    // User information is open in a pattern that does not name it.
                    MatchCase{kCloud, "https://user:pw@cloud.quarle.app/", true},
                    // Plain HTTP, other schemes, other ports.
                    MatchCase{kCloud, "http://cloud.quarle.app/", false},
                    MatchCase{kCloud, "wss://cloud.quarle.app/", false},
                    MatchCase{kCloud, "https://cloud.quarle.app:8443/", false},
                    MatchCase{kCloud, "https://cloud.quarle.app:80/", false},
                    // User information that hides another host.
                    MatchCase{kCloud, "https://cloud.quarle.app@evil.example/", false},
                    MatchCase{kCloud, "https://cloud.quarle.app:443@evil.example/", false},
                    MatchCase{kCloud, "https://evil.example\\@cloud.quarle.app/", false},
                    MatchCase{kCloud, "https://evil.example#@cloud.quarle.app/", false},
                    MatchCase{kCloud, "https://evil.example/cloud.quarle.app/", false},
                    // Look-alike hosts.
                    MatchCase{kCloud, "https://cloud.quarle.app.evil.example/", false},
                    MatchCase{kCloud, "https://cloud.quarle.app%2eevil.example/", false},
                    MatchCase{kCloud, "https://evilcloud.quarle.app/", false},
                    MatchCase{kCloud, "https://x.cloud.quarle.app/", false},
                    MatchCase{kCloud, "https://cloud-quarle.app/", false},
                    MatchCase{kCloud, "https://cloud.quarle.app./", false},
                    MatchCase{kCloud, "https://clo\u200Dud.quarle.app/", false},
                    MatchCase{kCloud, "https://xn--cloud-zt3b.quarle.app/", false},
                    MatchCase{kCloud, "https://cloud\u2024quarle\u2024app/", false},
                    MatchCase{kCloud, "https://[::1]/", false},
                    MatchCase{kCloud, "not a url", false}));

// The opener's URL scope.
INSTANTIATE_TEST_SUITE_P(
    OpenerScope, UrlPatternMatch,
    testing::Values(MatchCase{"mailto:*", "mailto:someone@example.org?subject=Hi", true},
                    MatchCase{"mailto:*", "MAILTO:x", true}, MatchCase{"mailto:*", "mailto:", true},
                    MatchCase{"tel:*", "tel:+1 555 0100", true},
                    MatchCase{"http://*", "http://example.org/a?b#c", true},
                    MatchCase{"https://*", "https://example.org", true},
                    MatchCase{"https://*", "https://user@[::1]/x", true},
                    // "scheme://*" means the default port, as the standard reads it.
                    MatchCase{"http://*", "http://example.org:8080/", false},
                    MatchCase{"https://*", "https://example.org:8443/", false},
                    MatchCase{"http://*", "https://example.org/", false},
                    MatchCase{"mailto:*", "javascript:alert(1)", false},
                    MatchCase{"https://*", "javascript://example.org/%0Aalert(1)", false},
                    MatchCase{"tel:*", "file:///etc/passwd", false},
                    MatchCase{"https://*", "data:text/html,x", false},
                    MatchCase{"mailto:*", "sms:+15555550100", false}));

// The standard's examples (the regular expression "[0-9]+" replaced by a plain named group,
// which then also takes "chair").
INSTANTIATE_TEST_SUITE_P(
    StandardExamples, UrlPatternMatch,
    testing::Values(
        MatchCase{"https://example.com/:category/*", "https://example.com/products/", true},
        MatchCase{"https://example.com/:category/*",
                  "https://example.com/blog/our-greatest-product-ever", true},
        MatchCase{"https://example.com/:category/*", "https://example.com/", false},
        MatchCase{"https://example.com/:category/*", "http://example.com/products/", false},
        MatchCase{"https://example.com/:category/*",
                  "https://example.com:8443/blog/our-greatest-product-ever", false},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "https://shop.example/products/74205#reviews", true},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "https://kathryn@voyager.shop.example/products/74656#reviews", true},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "http://insecure.shop.example/products/1701#reviews", true},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "https://shop.example/products/chair#reviews", true},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "https://shop.example/products/2000", false},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "http://shop.example:8080/products/0#reviews", false},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "https://nx.shop.example/products/01?speed=5#reviews", false},
        MatchCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews",
                  "ftp://shop.example/products/1#reviews", false}));

INSTANTIATE_TEST_SUITE_P(
    Components, UrlPatternMatch,
    testing::Values(
        // Later components are open unless an earlier separator settled them.
        MatchCase{"https://example.com", "https://example.com/any?x#y", true},
        MatchCase{"https://example.com/foo", "https://example.com/foo?x#y", true},
        MatchCase{"https://example.com/foo", "https://example.com/foo/", false},
        MatchCase{"https://example.com/foo", "https://example.com/foobar", false},
        MatchCase{"https://example.com/a?q=1", "https://example.com/a?q=1", true},
        MatchCase{"https://example.com/a?q=1", "https://example.com/a?q=2", false},
        MatchCase{"https://example.com/a?q=1", "https://example.com/a", false},
        // A "?" right after a wildcard is its modifier, not the start of the search.
        MatchCase{"https://example.com/*?q=1", "https://example.com/a?q=1", false},
        MatchCase{"https://example.com/*\\?q=1", "https://example.com/a?q=1", true},
        MatchCase{"https://example.com/*#top", "https://example.com/a#top", true},
        MatchCase{"https://example.com/*#top", "https://example.com/a?x#top", false},
        MatchCase{"https://*:*", "https://example.com:8443/", true},
        MatchCase{"https://user@example.com/*", "https://user:pw@example.com/", true},
        MatchCase{"https://user@example.com/*", "https://other@example.com/", false},
        MatchCase{"https://user@example.com/*", "https://example.com/", false},
        // Wildcards and groups in hosts: "*" crosses dots, a named group does not.
        MatchCase{"https://*.example.com/*", "https://a.b.example.com/", true},
        MatchCase{"https://*.example.com/*", "https://example.com/", false},
        MatchCase{"https://*.example.com/*", "https://aexample.com/", false},
        MatchCase{"https://:sub.example.com/*", "https://a.example.com/", true},
        MatchCase{"https://:sub.example.com/*", "https://a.b.example.com/", false},
        MatchCase{"https://example.com/:id", "https://example.com/123", true},
        MatchCase{"https://example.com/:id", "https://example.com/1/2", false},
        MatchCase{"https://example.com/:id", "https://example.com/", false},
        MatchCase{"https://example.com/:id?", "https://example.com/1", true},
        MatchCase{"https://example.com/:id?", "https://example.com/", false},
        MatchCase{"https://example.com/a/:id?/b", "https://example.com/a/b", true},
        MatchCase{"https://example.com/a/:id?/b", "https://example.com/a/1/b", true},
        MatchCase{"https://example.com/(.*)", "https://example.com/x/y", true},
        // Escaped pattern characters are text.
        MatchCase{"https://example.com/a\\*b", "https://example.com/a*b", true},
        MatchCase{"https://example.com/a\\*b", "https://example.com/axb", false},
        // Pieces are canonicalised like the component they stand in.
        MatchCase{"https://example.com/caf\u00E9 x", "https://example.com/caf%C3%A9%20x", true},
        MatchCase{"https://example.com/a/../b", "https://example.com/b", true},
        MatchCase{"https://b\u00FCcher.example/*", "https://xn--bcher-kva.example/", true},
        MatchCase{"HTTPS://EXAMPLE.com/*", "https://example.com/", true},
        // Colons in an IPv6 pattern are escaped, or they would start group names.
        MatchCase{"http://[\\:\\:1]:8080/*", "http://[0:0::1]:8080/x", true},
        MatchCase{"http://[\\:\\:1]:8080/*", "http://[::1]/x", false},
        MatchCase{"http://[\\:\\:AB]/*", "http://[::ab]/", true},
        // The default port, however written, is no port; for its own scheme only.
        MatchCase{"https://example.com:0443/*", "https://example.com/", true},
        MatchCase{"http://example.com:443/*", "http://example.com/", false},
        MatchCase{"http://example.com:443/*", "http://example.com:443/", true},
        MatchCase{"https://example.com:8443/*", "https://example.com:8443/", true},
        // Schemes that are not special.
        MatchCase{"sc://host/*", "sc://host/a", true},
        MatchCase{"sc://host/*", "sc://other/a", false},
        MatchCase{"data:*", "data:text/plain,x", true},
        // ":a" would be a group name: the colon after the scheme is escaped.
        MatchCase{"mailto\\:a@b.example", "mailto:a@b.example", true},
        MatchCase{"mailto\\:a@b.example", "mailto:a@b.example.evil", false}));

// Normalised component strings: what the pattern was read as.
struct ComponentsCase {
  const char* pattern;
  const char* protocol;
  const char* username;
  const char* password;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
};

void PrintTo(const ComponentsCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\"";
}

class UrlPatternComponents : public testing::TestWithParam<ComponentsCase> {};

TEST_P(UrlPatternComponents, ReadsEachComponent) {
  const ComponentsCase& c = GetParam();
  const UrlPattern pattern = must_parse(c.pattern);
  EXPECT_EQ(pattern.protocol(), c.protocol);
  EXPECT_EQ(pattern.username(), c.username);
  EXPECT_EQ(pattern.password(), c.password);
  EXPECT_EQ(pattern.hostname(), c.hostname);
  EXPECT_EQ(pattern.port(), c.port);
  EXPECT_EQ(pattern.pathname(), c.pathname);
  EXPECT_EQ(pattern.search(), c.search);
  EXPECT_EQ(pattern.hash(), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    All, UrlPatternComponents,
    testing::Values(
        ComponentsCase{kCloud, "https", "*", "*", "cloud.quarle.app", "", "/*", "*", "*"},
        ComponentsCase{"https://example.com/:category/*", "https", "*", "*", "example.com", "",
                       "/:category/*", "*", "*"},
        ComponentsCase{"http{s}?://{:subdomain.}?shop.example/products/:id#reviews", "http{s}?",
                       "*", "*", "{:subdomain.}?shop.example", "", "/products/:id", "", "reviews"},
        // A scheme followed by a path settles the host as empty, and with it the port.
        ComponentsCase{"mailto:*", "mailto", "*", "*", "", "", "*", "*", "*"},
        ComponentsCase{"https://*", "https", "*", "*", "*", "", "*", "*", "*"},
        ComponentsCase{"https://*:*", "https", "*", "*", "*", "*", "*", "*", "*"},
        ComponentsCase{"HTTPS://u@EXAMPLE.com:443/a b?c d#e f", "https", "u", "*", "example.com",
                       "", "/a%20b", "c%20d", "e%20f"},
        // ":p" is a group name; an escaped colon separates the password.
        ComponentsCase{"https://u:p@h/", "https", "u:p", "*", "h", "", "/", "*", "*"},
        ComponentsCase{"https://u\\:p@h/", "https", "u", "p", "h", "", "/", "*", "*"},
        ComponentsCase{"https://example.com/(.*)", "https", "*", "*", "example.com", "", "/*", "*",
                       "*"},
        ComponentsCase{"https://example.com/:caf\u00E9/*", "https", "*", "*", "example.com", "",
                       "/:caf\u00E9/*", "*", "*"},
        ComponentsCase{"https://example.com?q", "https", "*", "*", "example.com", "", "/", "q",
                       "*"},
        ComponentsCase{"sc:*opaque", "sc", "*", "*", "", "", "*opaque", "*", "*"}));

// Syntax that is refused when the pattern is built, with the reason.
struct RefusedCase {
  const char* pattern;
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\"";
}

class UrlPatternRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(UrlPatternRefused, NamesTheReason) {
  const auto parsed = UrlPattern::parse(GetParam().pattern);
  ASSERT_FALSE(parsed.has_value()) << "accepted: pathname " << parsed->pathname();
  EXPECT_NE(parsed.error().message.find(GetParam().reason), std::string::npos)
      << parsed.error().message;
  EXPECT_NE(parsed.error().message.find(GetParam().pattern), std::string::npos)
      << parsed.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Unsupported, UrlPatternRefused,
    testing::Values(
        RefusedCase{"https://example.com/:id(\\d+)", "regular-expression groups are not supported"},
        RefusedCase{"https://(a|b).example/*", "regular-expression groups are not supported"},
        RefusedCase{"https://example.com/:id+", "repeat modifiers"},
        RefusedCase{"https://example.com/:id*", "repeat modifiers"},
        RefusedCase{"https://example.com/{a}*", "repeat modifiers"},
        RefusedCase{"https://example.com/**", "repeat modifiers"},
        RefusedCase{"/relative/*", "needs a base URL"},
        // Read as a relative pattern: ":a" is a group name, so no scheme ends at that colon.
        RefusedCase{"mailto:a@b.example", "needs a base URL"}));

INSTANTIATE_TEST_SUITE_P(
    Invalid, UrlPatternRefused,
    testing::Values(RefusedCase{"https://exa mple.com/*", "invalid hostname"},
                    RefusedCase{"https://clo\u200Dud.quarle.app/*", "invalid hostname"},
                    RefusedCase{"https://example.com:8a/*", "invalid port"},
                    RefusedCase{"https://example.com:65536/*", "invalid port"},
                    RefusedCase{"ht tp://example.com/*", "invalid scheme"},
                    RefusedCase{"https://example.com/:id/:id", "duplicate group name"},
                    RefusedCase{"https://example.com/{abc", "not closed"},
                    RefusedCase{"https://example.com/a\\", "invalid pattern syntax"},
                    RefusedCase{"https://example.com/:id(", "invalid pattern syntax"},
                    RefusedCase{"http://[::1]/*", "invalid pattern syntax"},
                    // Text that the URL parser would cut short instead of rejecting.
                    RefusedCase{"https://{cloud.quarle.app/x}/*", "invalid hostname"},
                    RefusedCase{"mailto:{a\\?b}", "invalid path"}));

// Wildcards in a row against a long URL: no backtracking, so this ends at once.
TEST(UrlPatternHostileInput, ManyWildcardsOnALongPathStayLinear) {
  const UrlPattern pattern = must_parse("https://*/*a*a*a*a*a*a*a*a*b");
  const std::string path(200000, 'a');
  EXPECT_FALSE(pattern.test("https://example.com/" + path));
  EXPECT_TRUE(pattern.test("https://example.com/" + path + "b"));
}

TEST(UrlPatternCopies, KeepMatching) {
  const UrlPattern original = must_parse(kCloud);
  UrlPattern copy = original;
  copy = original;
  const UrlPattern moved = std::move(copy);
  EXPECT_TRUE(moved.test("https://cloud.quarle.app/x"));
  EXPECT_TRUE(original.test("https://cloud.quarle.app/x"));
}

}  // namespace
}  // namespace quarle::util
