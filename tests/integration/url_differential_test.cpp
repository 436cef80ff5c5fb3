// The program's URL parser and URL patterns against the web view's: every case of the shared
// tables is run through util::Url and util::UrlPattern and through new URL() and URLPattern in
// the real web view, and every field is compared. The web view is a second opinion, not the
// standard: the differences we know about are listed below, each with its reason. Any other
// difference fails the test, and so does a listed one that is gone.

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "program_fixture.hpp"
#include "util/url.hpp"
#include "util/url_pattern.hpp"

namespace quarle::itest {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// A difference we know about: in one field ("parse" when only one side parses the input), for
// every URL of a scheme or for one input and base, with WebKit's answer and the reason.
struct KnownDifference {
  // Scheme-wide entries match on our side's protocol, so they apply only to inputs that util::Url
  // parses.
  const char* scheme;  // every URL of this scheme (as we parse it), or nullptr
  // Compared with the case's input and base as exact strings; an empty base means the input was
  // parsed alone.
  const char* input;   // with base: this one case, when scheme is nullptr
  const char* base;
  // A URL interface field name, or "parse" when only one side parses the input.
  const char* field;
  const char* webkit;  // the field's value, or "failure" / "parses" for "parse"
  const char* reason;
};

// Every entry must match at least one difference, or the test reports it as gone.
const KnownDifference kKnownDifferences[] = {
    {"file", nullptr, nullptr, "origin", "file://",
     "The URL Standard leaves the origin of file: URLs to the implementation and says to use an "
     "opaque origin (\"null\") when in doubt, which util::Url does; WebKit serialises a tuple "
     "origin without a host."},
};

// A difference in reading a pattern: in one component ("parse" when only one side accepts the
// pattern), for one pattern or for every pattern we refuse with a reason containing the given
// text, with WebKit's answer and the reason.
struct KnownPatternDifference {
  // When this is set, the entry applies to this exact pattern string.
  const char* pattern;  // this pattern, or nullptr
  // Matched as a substring of our refusal message, so it can cover many refused patterns at once.
  const char* refusal;  // part of our reason, when pattern is nullptr
  const char* field;
  const char* webkit;  // the component's pattern string, or "accepts" / "refuses" for "parse"
  const char* reason;
};

// The first entry covers every pattern refused with "not supported"; the others each name one
// pattern.
const KnownPatternDifference kKnownPatternDifferences[] = {
    {nullptr, "not supported", "parse", "accepts",
     "Regular-expression groups and repeat modifiers are refused: matching them needs a "
     "regular-expression engine that is safe on hostile input, and no grant needs them."},
    {"https://{cloud.quarle.app/x}/*", nullptr, "parse", "accepts",
     "The URL parser's host state stops at \"/\", so WebKit reads the hostname as "
     "\"cloud.quarle.app\" and drops the rest; we refuse text that would be cut."},
    {"mailto:{a\\?b}", nullptr, "parse", "accepts",
     "The opaque-path state stops at \"?\", so WebKit reads the path as \"a\"; we refuse."},
    {"https://example.com:8a/*", nullptr, "parse", "accepts",
     "The port state with a state override stops at the first letter, so WebKit reads the port "
     "as \"8\"; we refuse."},
    {"https://example.com/{abc", nullptr, "parse", "accepts",
     "WebKit accepts a group that is never closed; the standard's pattern parser requires the "
     "closing brace, as we do."},
    {"HTTPS://u@EXAMPLE.com:443/a b?c d#e f", nullptr, "port", "443",
     "The standard compares the scheme as written, before lower-casing it, with the special "
     "schemes, so WebKit keeps the default port of \"HTTPS\" as \"443\", which no URL has "
     "(URLs drop their default port); we read the port against the canonical scheme."},
};

// An empty base means the input is parsed without a base.
struct Case {
  std::string section;
  std::string input;
  std::string base;
};

// Cases keep their table order, and the section name goes into each failure message. at() throws
// when a key is missing, which fails the test.
std::vector<Case> table_cases() {
  std::ifstream file(QUARLE_SOURCE_DIR "/tests/data/url_cases.json");
  const auto data = json::parse(file);
  std::vector<Case> cases;
  for (const auto& section : data.at("sections")) {
    for (const auto& entry : section.at("cases")) {
      cases.push_back(Case{section.at("name").get<std::string>(),
                           entry.at("input").get<std::string>(),
                           entry.at("base").get<std::string>()});
    }
  }
  return cases;
}

// The fields of the URL interface, from util::Url; null when the input does not parse.
json our_fields(const Case& c) {
  // Starts as a failure, so when a base does not parse, the case counts as not parsing, like the
  // page's throwing constructor.
  util::Result<util::Url> url = util::fail("");
  if (c.base.empty()) {
    url = util::Url::parse(c.input);
  } else if (auto base = util::Url::parse(c.base)) {
    url = util::Url::parse(c.input, &*base);
  }
  if (!url) return nullptr;
  // An absent port becomes "", as URL.port gives for a default or missing port.
  const std::string port = url->port() ? std::to_string(*url->port()) : "";
  const std::string hostname = url->host().value_or("");
  const auto prefixed = [](const char* mark, const std::optional<std::string>& value) {
    return value && !value->empty() ? mark + *value : std::string();
  };
  return json{{"href", url->href()},
              {"protocol", url->scheme() + ":"},
              {"username", url->username()},
              {"password", url->password()},
              {"host", port.empty() ? hostname : hostname + ":" + port},
              {"hostname", hostname},
              {"port", port},
              {"pathname", url->pathname()},
              {"search", prefixed("?", url->query())},
              {"hash", prefixed("#", url->fragment())},
              {"origin", url->origin()}};
}

// Takes a list of [input, base] pairs and returns, in the same order, either the eleven fields or
// null when the constructor throws.
constexpr const char* kParseInPage = R"(
  const out = [];
  for (const [input, base] of arguments[0]) {
    try {
      const u = base === '' ? new URL(input) : new URL(input, base);
      out.push({href: u.href, protocol: u.protocol, username: u.username, password: u.password,
                host: u.host, hostname: u.hostname, port: u.port, pathname: u.pathname,
                search: u.search, hash: u.hash, origin: u.origin});
    } catch (e) {
      out.push(null);
    }
  }
  return out;
)";

class UrlDifferential : public ProgramFixture {};

TEST_F(UrlDifferential, WebKitAgreesExceptForTheKnownDifferences) {
  start_host();
  host->reply("/healthz", harness::Reply::hang());
  host->reply("/blank.html", harness::Reply::html("<!doctype html><title>blank</title>"));
  drive();
  check(session->navigate(kServiceRoot + "blank.html"), "navigate");

  const std::vector<Case> cases = table_cases();
  json pairs = json::array();
  for (const Case& c : cases) pairs.push_back({c.input, c.base});
  // All cases go through one script call, and the answers are matched to cases by index.
  const json theirs = take(session->execute(kParseInPage, json::array({pairs})), "parse in page");
  ASSERT_EQ(theirs.size(), cases.size());

  std::set<const KnownDifference*> used;
  std::ostringstream unexpected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const json ours = our_fields(c);
    const json& webkit = theirs[i];
    std::vector<std::pair<std::string, std::string>> differences;  // field, WebKit's value
    // When only one side parses, that is the single difference recorded for the case.
    if (ours.is_null() != webkit.is_null()) {
      differences.emplace_back("parse", webkit.is_null() ? "failure" : "parses");
    } else if (!ours.is_null()) {
      for (const auto& [field, value] : ours.items()) {
        if (webkit.at(field) != value) {
          // Every field the page returns is a string, so the value is read as one.
          differences.emplace_back(field, webkit.at(field).get<std::string>());
        }
      }
    }
    for (const auto& [field, value] : differences) {
      const auto known = std::find_if(
          std::begin(kKnownDifferences), std::end(kKnownDifferences), [&](const auto& k) {
            const bool applies = k.scheme != nullptr
                                     ? !ours.is_null() && ours["protocol"] == k.scheme + ":"s
                                     : k.input == c.input && k.base == c.base;
            return applies && k.field == field && k.webkit == value;
          });
      if (known != std::end(kKnownDifferences)) {
        // Recorded so that entries never matched can be reported as gone afterwards.
        used.insert(known);
        continue;
      }
      unexpected << "[" << c.section << "] input " << json(c.input) << " base " << json(c.base)
                 << ": " << field << " is " << json(value) << " in WebKit, ours "
                 << (ours.is_null() ? json("failure") : ours.value(field, json("parses"))) << "\n";
    }
  }
  EXPECT_EQ(unexpected.str(), "") << "differences not in the reviewed list";

  std::ostringstream gone;
  for (const KnownDifference& k : kKnownDifferences) {
    // Entries that no case used are reported by field and reason.
    if (!used.contains(&k)) gone << k.field << ": " << k.reason << "\n";
  }
  EXPECT_EQ(gone.str(), "") << "listed differences that no longer occur";
}

// The same eight component names that the page script reads from URLPattern.
json our_components(const util::UrlPattern& p) {
  return json{{"protocol", p.protocol()}, {"username", p.username()}, {"password", p.password()},
              {"hostname", p.hostname()}, {"port", p.port()},         {"pathname", p.pathname()},
              {"search", p.search()},     {"hash", p.hash()}};
}

// Reads each pattern's components, or null when URLPattern throws. It then tests each [pattern,
// url] pair, giving null when the pattern throws.
constexpr const char* kPatternsInPage = R"(
  const [patterns, matches] = arguments;
  const read = p => {
    try {
      const u = new URLPattern(p);
      return {protocol: u.protocol, username: u.username, password: u.password,
              hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search,
              hash: u.hash};
    } catch (e) {
      return null;
    }
  };
  const test = ([p, url]) => {
    try {
      return new URLPattern(p).test(url);
    } catch (e) {
      return null;
    }
  };
  return {patterns: patterns.map(read), matches: matches.map(test)};
)";

TEST_F(UrlDifferential, WebKitsUrlPatternAgreesExceptForTheKnownDifferences) {
  start_host();
  host->reply("/healthz", harness::Reply::hang());
  host->reply("/blank.html", harness::Reply::html("<!doctype html><title>blank</title>"));
  drive();
  check(session->navigate(kServiceRoot + "blank.html"), "navigate");

  std::ifstream file(QUARLE_SOURCE_DIR "/tests/data/url_pattern_cases.json");
  const auto data = json::parse(file);
  std::vector<std::string> patterns;
  json matches = json::array();
  // Each pattern is kept once, in the order first seen, so index i here matches
  // theirs.patterns[i].
  const auto add_pattern = [&](const std::string& p) {
    if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
  };
  for (const auto& section : data.at("matches")) {
    for (const auto& c : section.at("cases")) {
      add_pattern(c.at("pattern"));
      matches.push_back({c.at("pattern"), c.at("url")});
    }
  }
  // Patterns from the component and refused tables are read, but not matched against URLs.
  for (const auto& c : data.at("components")) add_pattern(c.at("pattern"));
  for (const auto& section : data.at("refused")) {
    for (const auto& c : section.at("cases")) add_pattern(c.at("pattern"));
  }
  const json theirs =
      take(session->execute(kPatternsInPage, json::array({patterns, matches})), "in page");

  std::set<const KnownPatternDifference*> used;
  std::ostringstream unexpected;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const auto ours = util::UrlPattern::parse(patterns[i]);
    const json& webkit = theirs.at("patterns").at(i);
    std::vector<std::pair<std::string, std::string>> differences;  // field, WebKit's value
    // Equal values mean the two sides disagree: we parse and WebKit returned null, or we refuse
    // and WebKit gave components.
    if (ours.has_value() == webkit.is_null()) {
      differences.emplace_back("parse", webkit.is_null() ? "refuses" : "accepts");
    } else if (ours) {
      const json components = our_components(*ours);
      for (const auto& [field, value] : components.items()) {
        if (webkit.at(field) != value) {
          differences.emplace_back(field, webkit.at(field).get<std::string>());
        }
      }
    }
    for (const auto& [field, value] : differences) {
      const auto known = std::find_if(std::begin(kKnownPatternDifferences),
                                      std::end(kKnownPatternDifferences), [&](const auto& k) {
                                        // Refusal entries only apply to patterns we refuse,
                                        // matched on part of our error message.
                                        const bool applies =
                                            k.pattern != nullptr
                                                ? patterns[i] == k.pattern
                                                : !ours && ours.error().message.find(k.refusal) !=
                                                               std::string::npos;
                                        return applies && k.field == field && k.webkit == value;
                                      });
      if (known != std::end(kKnownPatternDifferences)) {
        used.insert(known);
        continue;
      }
      unexpected << "pattern " << json(patterns[i]) << ": " << field << " is " << json(value)
                 << " in WebKit, ours "
                 << (ours ? our_components(*ours).dump() : ours.error().message) << "\n";
    }
  }
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const auto ours = util::UrlPattern::parse(matches[i][0].get<std::string>());
    const json& webkit = theirs.at("matches").at(i);
    // Patterns that either side refuses were already compared as parse differences, so only
    // patterns both sides accept are tested.
    if (!ours || webkit.is_null()) continue;  // compared above
    if (ours->test(matches[i][1].get<std::string_view>()) != webkit.get<bool>()) {
      unexpected << "pattern " << matches[i][0] << " url " << matches[i][1] << ": WebKit " << webkit
                 << "\n";
    }
  }
  EXPECT_EQ(unexpected.str(), "") << "differences not in the reviewed list";

  std::ostringstream gone;
  for (const KnownPatternDifference& k : kKnownPatternDifferences) {
    // Listed pattern differences that no pattern produced are reported by their reason.
    if (!used.contains(&k)) gone << k.reason << "\n";
  }
  EXPECT_EQ(gone.str(), "") << "listed differences that no longer occur";
}

}  // namespace
}  // namespace quarle::itest
