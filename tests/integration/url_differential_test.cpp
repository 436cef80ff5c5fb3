// The program's URL parser against the web view's: every case of the shared URL table is parsed
// by util::Url and by new URL() in the real web view, and every field is compared. The web view
// is a second opinion, not the standard: the differences we know about are listed below, each
// with its reason. Any other difference fails the test, and so does a listed one that is gone.

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "program_fixture.hpp"
#include "util/url.hpp"

namespace quarle::itest {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// A difference we know about: in one field ("parse" when only one side parses the input), for
// every URL of a scheme or for one input and base, with WebKit's answer and the reason.
struct KnownDifference {
  const char* scheme;  // every URL of this scheme (as we parse it), or nullptr
  const char* input;   // with base: this one case, when scheme is nullptr
  const char* base;
  const char* field;
  const char* webkit;  // the field's value, or "failure" / "parses" for "parse"
  const char* reason;
};

const KnownDifference kKnownDifferences[] = {
    {"file", nullptr, nullptr, "origin", "file://",
     "The URL Standard leaves the origin of file: URLs to the implementation and says to use an "
     "opaque origin (\"null\") when in doubt, which util::Url does; WebKit serialises a tuple "
     "origin without a host."},
};

struct Case {
  std::string section;
  std::string input;
  std::string base;
};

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
  util::Result<util::Url> url = util::fail("");
  if (c.base.empty()) {
    url = util::Url::parse(c.input);
  } else if (auto base = util::Url::parse(c.base)) {
    url = util::Url::parse(c.input, &*base);
  }
  if (!url) return nullptr;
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
  host->reply("/healthz", qt::Reply::hang());
  host->reply("/blank.html", qt::Reply::html("<!doctype html><title>blank</title>"));
  drive();
  check(session->navigate(kServiceRoot + "blank.html"), "navigate");

  const std::vector<Case> cases = table_cases();
  json pairs = json::array();
  for (const Case& c : cases) pairs.push_back({c.input, c.base});
  const json theirs = take(session->execute(kParseInPage, json::array({pairs})), "parse in page");
  ASSERT_EQ(theirs.size(), cases.size());

  std::set<const KnownDifference*> used;
  std::ostringstream unexpected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const json ours = our_fields(c);
    const json& webkit = theirs[i];
    std::vector<std::pair<std::string, std::string>> differences;  // field, WebKit's value
    if (ours.is_null() != webkit.is_null()) {
      differences.emplace_back("parse", webkit.is_null() ? "failure" : "parses");
    } else if (!ours.is_null()) {
      for (const auto& [field, value] : ours.items()) {
        if (webkit.at(field) != value) {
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
    if (!used.contains(&k)) gone << k.field << ": " << k.reason << "\n";
  }
  EXPECT_EQ(gone.str(), "") << "listed differences that no longer occur";
}

}  // namespace
}  // namespace quarle::itest
