/*
 * Tests Url parsing and its accessors: a shared JSON table of input, base and expected href, input
 * that is not UTF-8, per-component accessors, origin serialisation, default ports, error messages,
 * and answers that depend on ICU's Unicode version. Href cases go through parse_case, which parses
 * the base first when one is given and hands it to Url::parse by pointer. Each href that parses is
 * then parsed again, with no base, to check that it serialises to itself.
 */
#include "util/url.hpp"

#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quarle::util {
namespace {

// One parse: input, base ("" for none), and the expected href (none: must fail).
struct HrefCase {
  std::string section;
  std::string input;
  std::string base;
  std::optional<std::string> href;
};

void PrintTo(const HrefCase& c, std::ostream* os) {
  *os << "input \"" << c.input << "\" base \"" << c.base << "\"";
}

// If the base fails to parse, that is an expectation failure, and its error is returned as this
// case's result, so the case then reads as not parsing.
Result<Url> parse_case(const HrefCase& c) {
  if (c.base.empty()) return Url::parse(c.input);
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
  // A case with no expected href must fail. The streamed message runs only when parsing succeeded,
  // so url->href() is read only then.
  if (!c.href) {
    EXPECT_FALSE(url.has_value()) << "parsed to " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->href(), *c.href);

  // The reparse uses no base, so an absolute href must read back as exactly the same string.
  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again.has_value()) << "reparsing: " << again.error().message;
  EXPECT_EQ(again->href(), url->href());
}

// The shared table, which the integration tests also run through the web view's parser.
std::vector<HrefCase> table_cases() {
  std::ifstream file(QUARLE_SOURCE_DIR "/tests/data/url_cases.json");
  const auto data = nlohmann::json::parse(file);
  std::vector<HrefCase> cases;
  for (const auto& section : data.at("sections")) {
    for (const auto& entry : section.at("cases")) {
      // A JSON null href marks input that must be refused.
      cases.push_back(HrefCase{
          section.at("name").get<std::string>(), entry.at("input").get<std::string>(),
          entry.at("base").get<std::string>(),
          entry.at("href").is_null() ? std::nullopt
                                     : std::optional(entry.at("href").get<std::string>())});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, UrlHref, testing::ValuesIn(table_cases()),
                         [](const testing::TestParamInfo<HrefCase>& info) {
                           return info.param.section + "_" + std::to_string(info.index);
                         });

// Input that is not UTF-8, which a page cannot pass: each invalid sequence becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, UrlHref,
    testing::Values(HrefCase{"InvalidUtf8", "http://h/\xFF\xFE?\xC3#\xE2\x82", "",
                             "http://h/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"},
                    HrefCase{"InvalidUtf8", "http://\xFF/", "", std::nullopt}));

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
  // True for "mailto:a@b" in the cases below, whose pathname is the text after the scheme, "a@b".
  bool opaque_path;
  // True for http, https, ws and file in these cases; false for sc and mailto.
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

// Lookup is case-sensitive, so "HTTP" has no default port, and file has none either.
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

// Each failure reports a fixed reason: a relative input with no base, a space in a host, and a
// zero-width joiner inside a domain name.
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
  // u_getVersion fills the array with ICU's own version, major number first. On any other major
  // version the test is skipped rather than failed.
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
