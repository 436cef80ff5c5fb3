#include "util/url.hpp"

#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quarle::util {
namespace {

// One parse: input, optional base ("" for none), and the expected href (nullptr: must fail).
struct HrefCase {
  const char* input;
  const char* base;
  const char* href;
};

void PrintTo(const HrefCase& c, std::ostream* os) {
  *os << "input \"" << c.input << "\" base \"" << c.base << "\"";
}

Result<Url> parse_case(const HrefCase& c) {
  if (*c.base == '\0') return Url::parse(c.input);
  auto base = Url::parse(c.base);
  EXPECT_TRUE(base.has_value()) << "base must parse: " << c.base;
  if (!base) return base;
  return Url::parse(c.input, &*base);
}

class UrlHref : public testing::TestWithParam<HrefCase> {};

// Also checks that the serialisation reads back as itself.
TEST_P(UrlHref, ParsesToExpectedHref) {
  const HrefCase& c = GetParam();
  const auto url = parse_case(c);
  if (c.href == nullptr) {
    EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->href(), c.href);

  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again.has_value()) << "reparsing: " << again.error().message;
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(
    SchemesHostsPorts, UrlHref,
    testing::Values(HrefCase{"HTTP://EXAMPLE.COM/", "", "http://example.com/"},
                    HrefCase{"HtTpS://Example.Com:443/x", "", "https://example.com/x"},
                    HrefCase{"http://example.com", "", "http://example.com/"},
                    HrefCase{"http://example.com:80", "", "http://example.com/"},
                    HrefCase{"http://example.com:0080/", "", "http://example.com/"},
                    HrefCase{"http://example.com:/", "", "http://example.com/"},
                    HrefCase{"https://example.com:80/", "", "https://example.com:80/"},
                    HrefCase{"http://h:65535/", "", "http://h:65535/"},
                    HrefCase{"ws://h:80/", "", "ws://h/"}, HrefCase{"wss://h:443", "", "wss://h/"},
                    HrefCase{"ftp://h:21/", "", "ftp://h/"},
                    HrefCase{"ftp://h:80/", "", "ftp://h:80/"},
                    // Non-special schemes keep the host's case and have no default port.
                    HrefCase{"SC://Host:80/P", "", "sc://Host:80/P"},
                    HrefCase{"sc://%C3%B1/", "", "sc://%C3%B1/"},
                    HrefCase{"sc://\xC3\xB1/", "", "sc://%C3%B1/"},
                    HrefCase{"http://ex%61mple.com/", "", "http://example.com/"},
                    HrefCase{"http://B\xC3\xBC"
                             "cher.example/",
                             "", "http://xn--bcher-kva.example/"},
                    HrefCase{"http://XN--BCHER-KVA.example/", "", "http://xn--bcher-kva.example/"},
                    // Full-width letters and dot map to ASCII.
                    HrefCase{"http://\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\x8E"
                             "com/",
                             "", "http://ex.com/"},
                    HrefCase{"http://example.com./", "", "http://example.com./"},
                    HrefCase{"http:h/x", "", "http://h/x"},
                    HrefCase{"http:\\\\h\\a\\b", "", "http://h/a/b"},
                    HrefCase{"http:/\\/h/x", "", "http://h/x"},
                    HrefCase{"  \t http://h/a b \n", "", "http://h/a%20b"},
                    HrefCase{"ht\ttp://h/\npa\rth", "", "http://h/path"},
                    HrefCase{"\x01\x1F http://h/\x1F\x7F", "", "http://h/%1F%7F"},
                    HrefCase{"sc://", "", "sc://"}, HrefCase{"sc://h", "", "sc://h"}));

// Domains go through UTS #46 as the URL Standard sets it up: non-transitional, joiners and
// bidi checked, no STD3 rules, no length or hyphen checks.
INSTANTIATE_TEST_SUITE_P(
    InternationalHosts, UrlHref,
    testing::Values(
        // A zero-width joiner outside its allowed context fails; it is never dropped.
        HrefCase{"https://clo\u200Dud.quarle.app/", "", nullptr},
        HrefCase{"https://a\u200Cb/", "", nullptr},
        // ...but is kept where the joiner rules allow it (after a virama).
        HrefCase{"http://\u0915\u094D\u200D\u0937/", "", "http://xn--11b2ezcw70k/"},
        // Characters whose compatibility form holds a full stop do not split labels.
        HrefCase{"https://cloud\u2024quarle\u2024app/", "", nullptr},
        HrefCase{"https://cloud\uFE52quarle\uFE52app/", "", nullptr},
        HrefCase{"https://cloud\u2488app/", "", nullptr},
        // The ideographic full stop is a label separator and is kept at the end.
        HrefCase{"https://cloud.quarle.app\u3002/", "", "https://cloud.quarle.app./"},
        HrefCase{"http://\u3002/", "", "http://./"},
        HrefCase{"https://cloud\u3002quarle\uFF61app/", "", "https://cloud.quarle.app/"},
        // Invalid Punycode, and Punycode that decodes to nothing valid.
        HrefCase{"http://xn--zz/", "", nullptr}, HrefCase{"http://xn--/", "", nullptr},
        HrefCase{"http://xn--a/", "", nullptr}, HrefCase{"http://a.XN--ZZ.b/", "", nullptr},
        // Bidi rule: a left-to-right label may not hold right-to-left letters, and a
        // right-to-left label may not start with a digit.
        HrefCase{"http://a\u05D0/", "", nullptr}, HrefCase{"http://1\u05D0/", "", nullptr},
        HrefCase{"http://\u05D0\u05D1/", "", "http://xn--4dbc/"},
        HrefCase{"http://\u05D0.a/", "", "http://xn--4db.a/"},
        // A label may not start with a combining mark.
        HrefCase{"http://\u0301a/", "", nullptr},
        // Non-transitional: sharp s stays itself rather than becoming "ss".
        HrefCase{"http://fa\u00DF.de/", "", "http://xn--fa-hia.de/"},
        HrefCase{"http://B\u00DCCHER.example/", "", "http://xn--bcher-kva.example/"},
        HrefCase{"http://%C3%BC/", "", "http://xn--tda/"},
        // Hyphen and length rules are off.
        HrefCase{"http://-b\u00FCcher/", "", "http://xn---bcher-4ya/"},
        HrefCase{"http://xn---bcher-4ya/", "", "http://xn---bcher-4ya/"},
        HrefCase{"http://ab--c.\u00FC/", "", "http://ab--c.xn--tda/"},
        HrefCase{"http://a..\u00FC/", "", "http://a..xn--tda/"},
        HrefCase{
            "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "\u00FC/",
            "",
            "http://xn--aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-"
            "tih/"},
        // A host that maps to nothing (a soft hyphen) is empty, which fails.
        HrefCase{"http://\u00AD/", "", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Ipv4, UrlHref,
    testing::Values(
        HrefCase{"http://0x7f.1/", "", "http://127.0.0.1/"},
        HrefCase{"http://127.1", "", "http://127.0.0.1/"},
        HrefCase{"http://2130706433/", "", "http://127.0.0.1/"},
        HrefCase{"http://0177.0.0.1/", "", "http://127.0.0.1/"},
        HrefCase{"http://0X7F000001/", "", "http://127.0.0.1/"},
        HrefCase{"http://127.0.0.1./", "", "http://127.0.0.1/"},
        HrefCase{"http://1.256/", "", "http://1.0.1.0/"},
        HrefCase{"http://0x/", "", "http://0.0.0.0/"},
        HrefCase{"http://4294967295/", "", "http://255.255.255.255/"},
        HrefCase{"http://%30x7f.1/", "", "http://127.0.0.1/"},
        HrefCase{"http://\xEF\xBC\x90\xEF\xBC\xB8"
                 "7f.1/",
                 "", "http://127.0.0.1/"},
        // Only a numeric last label makes a host an address.
        HrefCase{"http://1.2.3.4x/", "", "http://1.2.3.4x/"},
        HrefCase{"sc://0x7f.1/", "", "sc://0x7f.1/"}, HrefCase{"http://4294967296/", "", nullptr},
        HrefCase{"http://99999999999999999999999/", "", nullptr},
        HrefCase{"http://0xffffffff1/", "", nullptr}, HrefCase{"http://256.1/", "", nullptr},
        HrefCase{"http://1.2.3.256/", "", nullptr}, HrefCase{"http://1.2.3.4.5/", "", nullptr},
        HrefCase{"http://09.1/", "", nullptr}, HrefCase{"http://foo.09/", "", nullptr},
        HrefCase{"http://foo.0x1/", "", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, UrlHref,
    testing::Values(
        HrefCase{"http://[1:0:0:0:0:0:0:1]/", "", "http://[1::1]/"},
        HrefCase{"http://[0:0:0:0:0:0:0:1]/", "", "http://[::1]/"},
        HrefCase{"http://[::]/", "", "http://[::]/"},
        HrefCase{"http://[1::]/", "", "http://[1::]/"},
        HrefCase{"http://[ABCD::EF]/", "", "http://[abcd::ef]/"},
        HrefCase{"http://[1:0:0:2:0:0:0:3]/", "", "http://[1:0:0:2::3]/"},
        // Equal runs: the first one is compressed; a single zero never is.
        HrefCase{"http://[0:0:1:0:0:1:0:0]/", "", "http://[::1:0:0:1:0:0]/"},
        HrefCase{"http://[1:0:2:3:4:5:6:7]/", "", "http://[1:0:2:3:4:5:6:7]/"},
        HrefCase{"http://[0001:02:003::]/", "", "http://[1:2:3::]/"},
        HrefCase{"http://[::ffff:192.168.0.1]/", "", "http://[::ffff:c0a8:1]/"},
        HrefCase{"http://[::1]:8080/", "", "http://[::1]:8080/"},
        HrefCase{"sc://[1:0::1]/", "", "sc://[1::1]/"}, HrefCase{"http://[::1/", "", nullptr},
        HrefCase{"http://[1:2:3:4:5:6:7:8:9]/", "", nullptr},
        HrefCase{"http://[1::2::3]/", "", nullptr}, HrefCase{"http://[:1]/", "", nullptr},
        HrefCase{"http://[1:]/", "", nullptr}, HrefCase{"http://[12345::]/", "", nullptr},
        HrefCase{"http://[g::]/", "", nullptr}, HrefCase{"http://[::1.2.3]/", "", nullptr},
        HrefCase{"http://[::1.2.3.256]/", "", nullptr},
        HrefCase{"http://[::01.2.3.4]/", "", nullptr},
        HrefCase{"http://[1:2:3:4:5:6:7:1.2.3.4]/", "", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Paths, UrlHref,
    testing::Values(HrefCase{"http://h/a/./b/../c", "", "http://h/a/c"},
                    HrefCase{"http://h/a/b/..", "", "http://h/a/"},
                    HrefCase{"http://h/a/b/.", "", "http://h/a/b/"},
                    HrefCase{"http://h/../../x", "", "http://h/x"},
                    HrefCase{"http://h/a/%2e/b/%2E%2e/c", "", "http://h/a/c"},
                    HrefCase{"http://h/a/.%2E", "", "http://h/"},
                    HrefCase{"http://h/a/.../b", "", "http://h/a/.../b"},
                    HrefCase{"http://h//a//b", "", "http://h//a//b"},
                    HrefCase{"http://h/a b/\xC3\xA9/\"<>`{}^|", "",
                             "http://h/a%20b/%C3%A9/%22%3C%3E%60%7B%7D%5E|"},
                    HrefCase{"http://h/%41%zz%", "", "http://h/%41%zz%"},
                    HrefCase{"sc://h/a\\b", "", "sc://h/a\\b"},
                    // A host-less path starting with an empty segment keeps a "/." guard.
                    HrefCase{"sc:/a/../..//b", "", "sc:/.//b"},
                    HrefCase{"sc:/.//b", "", "sc:/.//b"},
                    // Invalid UTF-8 becomes U+FFFD before encoding.
                    HrefCase{"http://h/\xFF\xFE?\xC3#\xE2\x82", "",
                             "http://h/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"}));

INSTANTIATE_TEST_SUITE_P(
    QueriesAndFragments, UrlHref,
    testing::Values(HrefCase{"http://h/?a b&c=\"d\"<'>#f g\"`<", "",
                             "http://h/?a%20b&c=%22d%22%3C%27%3E#f%20g%22%60%3C"},
                    HrefCase{"sc://h/?a'b", "", "sc://h/?a'b"},
                    HrefCase{"http://h/?\xC3\xA9#\xC3\xA9", "", "http://h/?%C3%A9#%C3%A9"},
                    HrefCase{"http://h/?q?r/s#t#u?", "", "http://h/?q?r/s#t#u?"},
                    HrefCase{"http://h/?#", "", "http://h/?#"}));

INSTANTIATE_TEST_SUITE_P(
    OpaquePaths, UrlHref,
    testing::Values(HrefCase{"mailto:Someone@Example.COM", "", "mailto:Someone@Example.COM"},
                    HrefCase{"tel:+1 555 0100", "", "tel:+1 555 0100"},
                    HrefCase{"data:text/plain,a\x01"
                             "b \xC3\xA9",
                             "", "data:text/plain,a%01b %C3%A9"},
                    HrefCase{"data:x ?y", "", "data:x%20?y"},
                    HrefCase{"about:blank", "", "about:blank"},
                    HrefCase{"About:Blank?x#y", "", "about:Blank?x#y"},
                    HrefCase{"blob:https://example.com/uuid", "", "blob:https://example.com/uuid"},
                    HrefCase{"javascript:alert(1)", "", "javascript:alert(1)"},
                    HrefCase{"sc:\\\\h\\a", "", "sc:\\\\h\\a"}));

INSTANTIATE_TEST_SUITE_P(
    UserInfo, UrlHref,
    testing::Values(HrefCase{"http://user:pass@h/", "", "http://user:pass@h/"},
                    HrefCase{"http://user@h/", "", "http://user@h/"},
                    HrefCase{"http://:pass@h/", "", "http://:pass@h/"},
                    HrefCase{"http://user:@h/", "", "http://user@h/"},
                    HrefCase{"http://@h/", "", "http://h/"},
                    HrefCase{"http://a@b@h/", "", "http://a%40b@h/"},
                    HrefCase{"http://a:b:c@h/", "", "http://a:b%3Ac@h/"},
                    HrefCase{"http://us er:p w@h/", "", "http://us%20er:p%20w@h/"},
                    // The "/" ends the authority first: "p" is read as a port.
                    HrefCase{"http://u:p/w@h/", "", nullptr},
                    HrefCase{"http://u%20:p;=@h/", "", "http://u%20:p%3B%3D@h/"},
                    // A backslash ends the authority in special URLs only.
                    HrefCase{"http://u\\@h/", "", "http://u/@h/"},
                    HrefCase{"sc://u\\@h/", "", "sc://u%5C@h/"}));

INSTANTIATE_TEST_SUITE_P(
    Failures, UrlHref,
    testing::Values(HrefCase{"", "", nullptr}, HrefCase{"relative/path", "", nullptr},
                    HrefCase{"http://", "", nullptr}, HrefCase{"http:", "", nullptr},
                    HrefCase{"http://a b/", "", nullptr}, HrefCase{"http://a<b/", "", nullptr},
                    HrefCase{"http://a^b/", "", nullptr}, HrefCase{"http://a|b/", "", nullptr},
                    HrefCase{"http://a%20b/", "", nullptr}, HrefCase{"http://%00/", "", nullptr},
                    HrefCase{"http://%2541/", "", nullptr}, HrefCase{"http://\xFF/", "", nullptr},
                    HrefCase{"http://xn--zz/", "", nullptr}, HrefCase{"http://xn--/", "", nullptr},
                    HrefCase{"http://h:65536/", "", nullptr},
                    HrefCase{"http://h:99999999999/", "", nullptr},
                    HrefCase{"http://h:8a/", "", nullptr}, HrefCase{"http://h:-1/", "", nullptr},
                    HrefCase{"sc://h:x/", "", nullptr}, HrefCase{"http://u@/", "", nullptr},
                    HrefCase{"http://u@:80/", "", nullptr}, HrefCase{"http://:80/", "", nullptr},
                    HrefCase{"sc://a b/", "", nullptr}, HrefCase{"sc://a<b/", "", nullptr},
                    HrefCase{"sc://[:/", "", nullptr}, HrefCase{"file://host:80/", "", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Relative, UrlHref,
    testing::Values(
        HrefCase{"other.html", "http://u:p@example.org:8080/dir/page.html?q#f",
                 "http://u:p@example.org:8080/dir/other.html"},
        HrefCase{"../up", "http://u:p@example.org:8080/dir/page.html?q#f",
                 "http://u:p@example.org:8080/up"},
        HrefCase{"/root", "http://u:p@example.org:8080/dir/page.html?q#f",
                 "http://u:p@example.org:8080/root"},
        HrefCase{"//cdn.test/x", "http://u:p@example.org:8080/dir/page.html?q#f",
                 "http://cdn.test/x"},
        HrefCase{"\\\\cdn.test\\x", "http://example.org/dir/page.html", "http://cdn.test/x"},
        HrefCase{"?n", "http://example.org/dir/page.html?q#f",
                 "http://example.org/dir/page.html?n"},
        HrefCase{"#g", "http://example.org/dir/page.html?q#f",
                 "http://example.org/dir/page.html?q#g"},
        HrefCase{"", "http://example.org/dir/page.html?q#f", "http://example.org/dir/page.html?q"},
        HrefCase{"  ./a b  ", "http://example.org/dir/page.html", "http://example.org/dir/a%20b"},
        HrefCase{"..", "http://example.org/a/b/c", "http://example.org/a/"},
        HrefCase{"/../../x", "http://example.org/a/b/c", "http://example.org/x"},
        HrefCase{"http:sub", "http://example.org/dir/page.html", "http://example.org/dir/sub"},
        HrefCase{"https:sub", "http://example.org/dir/page.html", "https://sub/"},
        HrefCase{"HTTP://other/", "http://example.org/dir/page.html", "http://other/"},
        HrefCase{"sc:x", "http://example.org/", "sc:x"},
        HrefCase{"mailto:x", "http://example.org/", "mailto:x"},
        HrefCase{"../c", "sc://h/a/b", "sc://h/c"},
        HrefCase{"//other/z", "sc://h/a/b", "sc://other/z"}, HrefCase{"c", "sc:/a/b", "sc:/a/c"},
        HrefCase{"#top", "about:blank", "about:blank#top"},
        HrefCase{"#f", "mailto:a@b?x", "mailto:a@b?x#f"}, HrefCase{"x", "about:blank", nullptr},
        HrefCase{"?q", "about:blank", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    FileUrls, UrlHref,
    testing::Values(HrefCase{"file:///tmp/a b", "", "file:///tmp/a%20b"},
                    HrefCase{"file://localhost/etc/hosts", "", "file:///etc/hosts"},
                    HrefCase{"file://LOCALHOST/x", "", "file:///x"},
                    HrefCase{"file://Server/share", "", "file://server/share"},
                    HrefCase{"file:/etc", "", "file:///etc"},
                    HrefCase{"file:etc", "", "file:///etc"}, HrefCase{"file:", "", "file:///"},
                    HrefCase{"FILE:///x/../../y", "", "file:///y"},
                    HrefCase{"file:\\\\\\x", "", "file:///x"},
                    HrefCase{"file:///C|/dir", "", "file:///C:/dir"},
                    HrefCase{"file:///C:/a/../../b", "", "file:///C:/b"},
                    HrefCase{"other.txt", "file:///home/u/doc.txt", "file:///home/u/other.txt"},
                    HrefCase{"/etc", "file:///home/u/doc.txt", "file:///etc"},
                    HrefCase{"?q", "file:///home/u/doc.txt", "file:///home/u/doc.txt?q"},
                    HrefCase{"//h/x", "file:///home/u/doc.txt", "file://h/x"},
                    HrefCase{"../../..", "file:///home/u/doc.txt", "file:///"},
                    HrefCase{"/y", "file:///C:/dir/f", "file:///C:/y"}));

// The accessors of one URL, with nullopt where the component is absent.
struct Components {
  const char* input;
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::string pathname;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool opaque_path;
  bool special;
};

void PrintTo(const Components& c, std::ostream* os) {
  *os << "input \"" << c.input << "\"";
}

class UrlComponents : public testing::TestWithParam<Components> {};

TEST_P(UrlComponents, AccessorsReportEachPart) {
  const Components& want = GetParam();
  const auto url = Url::parse(want.input);
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->scheme(), want.scheme);
  EXPECT_EQ(url->username(), want.username);
  EXPECT_EQ(url->password(), want.password);
  EXPECT_EQ(url->host(), want.host);
  EXPECT_EQ(url->port(), want.port);
  EXPECT_EQ(url->pathname(), want.pathname);
  EXPECT_EQ(url->query(), want.query);
  EXPECT_EQ(url->fragment(), want.fragment);
  EXPECT_EQ(url->has_opaque_path(), want.opaque_path);
  EXPECT_EQ(url->is_special(), want.special);
}

INSTANTIATE_TEST_SUITE_P(
    All, UrlComponents,
    testing::Values(Components{"https://u:p@Example.com:8443/a/b?c=d#e", "https", "u", "p",
                               "example.com", 8443, "/a/b", "c=d", "e", false, true},
                    Components{"http://h/", "http", "", "", "h", std::nullopt, "/", std::nullopt,
                               std::nullopt, false, true},
                    Components{"http://h:80/?#", "http", "", "", "h", std::nullopt, "/", "", "",
                               false, true},
                    Components{"ws://h:8080", "ws", "", "", "h", 8080, "/", std::nullopt,
                               std::nullopt, false, true},
                    Components{"file:///x", "file", "", "", "", std::nullopt, "/x", std::nullopt,
                               std::nullopt, false, true},
                    Components{"sc://", "sc", "", "", "", std::nullopt, "", std::nullopt,
                               std::nullopt, false, false},
                    Components{"sc:/p", "sc", "", "", std::nullopt, std::nullopt, "/p",
                               std::nullopt, std::nullopt, false, false},
                    Components{"mailto:a@b?subject=x", "mailto", "", "", std::nullopt, std::nullopt,
                               "a@b", "subject=x", std::nullopt, true, false}));

struct OriginCase {
  const char* input;
  const char* origin;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
  *os << "input \"" << c.input << "\"";
}

class UrlOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(UrlOrigin, SerialisesTheOrigin) {
  const auto url = Url::parse(GetParam().input);
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->origin(), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    All, UrlOrigin,
    testing::Values(OriginCase{"https://Example.com/a?b#c", "https://example.com"},
                    OriginCase{"http://example.com:8080/", "http://example.com:8080"},
                    OriginCase{"https://u:p@example.com:443/", "https://example.com"},
                    OriginCase{"ws://h/", "ws://h"}, OriginCase{"ftp://h:2121/", "ftp://h:2121"},
                    OriginCase{"http://[::1]:3000/", "http://[::1]:3000"},
                    OriginCase{"http://0x7f.1/", "http://127.0.0.1"},
                    OriginCase{"file:///x", "null"}, OriginCase{"sc://h/", "null"},
                    OriginCase{"quarle://localhost/index.html", "null"},
                    OriginCase{"about:blank", "null"}, OriginCase{"data:,x", "null"},
                    OriginCase{"mailto:a@b", "null"},
                    OriginCase{"blob:https://example.com:8443/uuid", "https://example.com:8443"},
                    OriginCase{"blob:http://h/u", "http://h"}, OriginCase{"blob:ftp://h/u", "null"},
                    OriginCase{"blob:file:///x", "null"}, OriginCase{"blob:sc://h/x", "null"},
                    OriginCase{"blob:not a url", "null"}));

TEST(UrlDefaultPort, KnowsTheSpecialSchemes) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("HTTP"), std::nullopt);
  EXPECT_EQ(default_port("quarle"), std::nullopt);
}

TEST(UrlErrors, NameTheReason) {
  const auto relative = Url::parse("page.html");
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error().message, "relative URL without a base");

  const auto bad_host = Url::parse("https://exa mple.com/");
  ASSERT_FALSE(bad_host.has_value());
  EXPECT_EQ(bad_host.error().message, "invalid domain character");

  const auto bad_idn = Url::parse("https://clo\u200Dud.quarle.app/");
  ASSERT_FALSE(bad_idn.has_value());
  EXPECT_EQ(bad_idn.error().message, "invalid international domain name");
}

// Answers that follow the Unicode version of ICU's mapping data: pinned to ICU 72 (Unicode
// 15.0), the version Debian 12 ships and WebKit uses.
TEST(UrlUnicodeVersion, FollowsIcu72) {
  UVersionInfo version;
  u_getVersion(version);
  if (version[0] != 72) GTEST_SKIP() << "these cases are pinned to ICU 72";
  // Kawi, new in Unicode 15.0, is valid.
  const auto kawi = Url::parse("http://\U00011F04/");
  ASSERT_TRUE(kawi.has_value()) << kawi.error().message;
  EXPECT_EQ(kawi->host(), "xn--x43d");
  // Tulu-Tigalari arrives with Unicode 16.0: unassigned here, so disallowed.
  EXPECT_FALSE(Url::parse("http://\U00011380/").has_value());
}

}  // namespace
}  // namespace quarle::util
