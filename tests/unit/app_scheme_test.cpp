/*
 * Checks how requests on the app's own scheme are answered from an asset table. build_app_response
 * turns a URI into a status, headers and body, and request_to_path picks out the path.
 * lookup_asset decompresses an entry and adds nonces and the content security policy, and
 * make_app_scheme_handler answers only from a task it hands to its spawn callback. TestTables
 * supplies either the program's embedded table or tables with entries that do not decompress, and
 * each RequestCase picks one through its Table value. Expected bodies come from served_page, so
 * they track the page files as the program serves them.
 */
#include "web/app_scheme.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/product_config.hpp"
#include "page_files.hpp"
#include "web/embedded_assets.hpp"

namespace quarle::web {
namespace {

using testing_pages::brotli;
using testing_pages::served_page;
using testing_pages::to_bytes;

// Security settings as the program builds them; the policy text index_policy expects starts from
// the content security policy these carry.
config::SecuritySettings program_security() {
  return config::build_product_config().security;
}

// The index page's policy: the configured one with the start script's hash in script-src.
std::string index_policy() {
  // The hash is computed from the served start script itself, so this only matches if the table
  // records the hash of exactly the bytes it serves; the host comes from the
  // QUARLE_CLOUD_HOST_VALUE macro.
  return std::string(
             "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src "
             "'self' ") +
         testing_pages::sha256_source(served_page("start.js")) + "; connect-src https://" +
         QUARLE_CLOUD_HOST_VALUE;
}

// Lets one parameterised test cover normal lookups and the fallbacks taken when entries cannot be
// decompressed.
enum class Table {
  Embedded,      // the program's own table
  BrokenScript,  // "/start.js" does not decompress; a directory index page exists
  AllBroken,     // no entry decompresses
};

// Tables with damaged entries, holding the index page and start script of the program.
class TestTables {
 public:
  // broken_ is not a brotli stream, and truncated_ is the valid compressed index page without its
  // last four bytes, so neither decompresses. The single fixed script hash is what the expected
  // policies of the BrokenScript cases contain in place of the real script hash.
  TestTables()
      : index_(brotli(served_page("index.html"))),
        docs_(brotli(to_bytes("<p>docs</p>"))),
        broken_(to_bytes("\xff\xff\xff\xff broken")),
        truncated_(index_.begin(), index_.end() - 4),
        hashes_{{HashKind::Script, "'sha256-test='"}},
        broken_script_entries_{
            {"/index.html", index_}, {"/start.js", broken_}, {"/docs/index.html", docs_}},
        all_broken_entries_{{"/index.html", truncated_}, {"/start.js", broken_}} {}

  // AllBroken leaves the switch by break and reaches the final return, which also catches any
  // value outside the enum.
  AssetTable get(Table which) const {
    switch (which) {
      case Table::Embedded:
        return embedded_asset_table();
      case Table::BrokenScript:
        return AssetTable(broken_script_entries_, hashes_, {});
      case Table::AllBroken:
        break;
    }
    return AssetTable(all_broken_entries_, hashes_, {});
  }

 private:
  // index_ must be declared before truncated_, because members are initialised in declaration
  // order and truncated_ copies from index_.
  std::vector<std::uint8_t> index_, docs_, broken_, truncated_;
  std::vector<PolicyHash> hashes_;
  std::vector<AssetEntry> broken_script_entries_, all_broken_entries_;
};

// One expected exchange: the URI and table to use, plus the exact status, Content-Type and body;
// an empty policy means the response must have no Content-Security-Policy header at all.
struct RequestCase {
  std::string name;
  Table table;
  std::string uri;
  int status;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::optional<std::string> policy;
};

// Found by argument-dependent lookup, so gtest names a failing parameter by its case name and URI
// instead of dumping its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name << " (" << c.uri << ")";
}

class AppRequest : public testing::TestWithParam<RequestCase> {
 protected:
  TestTables tables_;
};

// Headers are compared as an ordered list, so the response must give Access-Control-Allow-Origin,
// then Content-Type, then the policy if there is one.
TEST_P(AppRequest, IsAnsweredWithTheRightAsset) {
  const auto& c = GetParam();
  // The result can fail, and ASSERT_TRUE stops the test before a failed result is dereferenced.
  const auto answer = build_app_response(c.uri, tables_.get(c.table), program_security());
  ASSERT_TRUE(answer);
  const auto& response = *answer;
  EXPECT_EQ(response.status, c.status);
  shell::HeaderList headers = {{"Access-Control-Allow-Origin", "quarle://localhost"},
                               {"Content-Type", c.content_type}};
  if (c.policy) headers.emplace_back("Content-Security-Policy", *c.policy);
  EXPECT_EQ(response.headers, headers);
  EXPECT_EQ(response.body, c.body);
}

// Paths the table does not hold, and URIs of another host, fall back to the index page with the
// HTML type and the index policy. For "fragment before a question mark", everything from '#' on is
// cut, so "#a?b" leaves /start.js. The percent-encoded dot is decoded before the lookup.
std::vector<RequestCase> request_cases() {
  const auto index = served_page("index.html");
  const auto script = served_page("start.js");
  const auto policy = index_policy();
  // In the 500 cases the message names the path without its leading slash. An empty path names
  // index.html, and "a%20b%FF/" decodes to "a b" followed by the UTF-8 replacement character for
  // the invalid byte.
  return {
      {"bare origin", Table::Embedded, "quarle://localhost", 200, "text/html", index, policy},
      {"origin and slash", Table::Embedded, "quarle://localhost/", 200, "text/html", index, policy},
      {"index page", Table::Embedded, "quarle://localhost/index.html", 200, "text/html", index,
       policy},
      {"query and fragment cut", Table::Embedded, "quarle://localhost/start.js?v=2#top", 200,
       "text/javascript", script, std::nullopt},
      {"fragment before a question mark", Table::Embedded, "quarle://localhost/start.js#a?b", 200,
       "text/javascript", script, std::nullopt},
      {"style sheet", Table::Embedded, "quarle://localhost/start.css", 200, "text/css",
       served_page("start.css"), std::nullopt},
      {"image", Table::Embedded, "quarle://localhost/mark.svg", 200, "image/svg+xml",
       served_page("mark.svg"), std::nullopt},
      {".html fallback", Table::Embedded, "quarle://localhost/index", 200, "text/html", index,
       policy},
      {"percent-encoded dot", Table::Embedded, "quarle://localhost/start%2Ejs", 200,
       "text/javascript", script, std::nullopt},
      {"unknown path with a foreign extension", Table::Embedded,
       "quarle://localhost/images/photo.png", 200, "text/html", index, policy},
      {"unknown path without extension", Table::Embedded, "quarle://localhost/gallery/recent", 200,
       "text/html", index, policy},
      {"other host", Table::Embedded, "https://example.com/start.js", 200, "text/html", index,
       policy},
      {"directory index fallback", Table::BrokenScript, "quarle://localhost/docs/", 200,
       "text/html", to_bytes("<p>docs</p>"),
       "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self' "
       "'sha256-test='; connect-src https://" QUARLE_CLOUD_HOST_VALUE},
      // The index page stands in; the type still follows the requested path.
      {"entry that does not decompress", Table::BrokenScript, "quarle://localhost/start.js", 200,
       "text/javascript", index,
       "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self' "
       "'sha256-test='; connect-src https://" QUARLE_CLOUD_HOST_VALUE},
      {"all lookups fail", Table::AllBroken, "quarle://localhost/start.js", 500, "text/plain",
       to_bytes("asset not found: start.js"), std::nullopt},
      {"all lookups fail for the index", Table::AllBroken, "quarle://localhost/", 500, "text/plain",
       to_bytes("asset not found: index.html"), std::nullopt},
      {"the error names the decoded path", Table::AllBroken, "quarle://localhost/a%20b%FF/", 500,
       "text/plain", to_bytes("asset not found: a b\xEF\xBF\xBD"), std::nullopt},
  };
}

INSTANTIATE_TEST_SUITE_P(All, AppRequest, testing::ValuesIn(request_cases()));

TEST(RequestToPath, KeepsOnlyThePathOfTheAppOrigin) {
  EXPECT_EQ(request_to_path("quarle://localhost"), "");
  EXPECT_EQ(request_to_path("quarle://localhost?x=/start.js"), "");
  EXPECT_EQ(request_to_path("quarle://localhost/a/b.js?x#y"), "/a/b.js");
  EXPECT_EQ(request_to_path("quarle://other/a.js"), "");
}

// Keeps every finished response, so a test can tell whether the handler has answered yet and how
// many times.
class CapturingSink : public shell::SchemeResponder::Sink {
 public:
  void finish(shell::SchemeResponse r) override { responses.push_back(std::move(r)); }
  std::vector<shell::SchemeResponse> responses;
};

// A page built with nonce placeholders is served with its own fresh nonces.
TEST(LookupAsset, HtmlPagesGetTheirNonces) {
  // The trailing \xC3 is a lone UTF-8 lead byte; it checks that the page is read as UTF-8 while
  // the placeholder is replaced.
  const auto page = brotli(to_bytes("<script nonce=\"__QUARLE_SCRIPT_NONCE__\"></script>\xC3"));
  const AssetEntry entries[] = {{"/index.html", page}};
  // "/" resolves to /index.html. Unlike the next test, this call passes no NonceSource, so the
  // nonces come from whatever source the three-argument form uses.
  const auto asset = lookup_asset("/", AssetTable(entries, {}, {}), program_security());
  ASSERT_TRUE(asset);
  const std::string text(asset->bytes.begin(), asset->bytes.end());
  EXPECT_EQ(text.find("__QUARLE_SCRIPT_NONCE__"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"></script>\xEF\xBF\xBD")) << text;  // read as UTF-8
  ASSERT_TRUE(asset->policy);
  // With no hashes in this table, script-src carries a fresh nonce right after 'self'.
  EXPECT_NE(asset->policy->find("script-src 'self' 'nonce-"), std::string::npos);
}

// A page that needs nonces cannot be served without a random source: the lookup says so, and
// the request handler ends the process rather than answer.
TEST(LookupAsset, WithoutRandomSourceAPageWithNoncesFails) {
  const auto page = brotli(to_bytes("<style nonce=\"__QUARLE_STYLE_NONCE__\"></style>"));
  const AssetEntry entries[] = {{"/index.html", page}};
  const AssetTable table(entries, {}, {});
  // Every call fails. The checks below expect the lookup's own message rather than "gone", so the
  // inner error text is not passed through.
  const NonceSource no_random = [] { return util::Result<std::uint64_t>(util::fail("gone")); };

  const auto asset = lookup_asset("/", table, program_security(), no_random);
  ASSERT_FALSE(asset);
  EXPECT_EQ(asset.error().kind, util::ErrorKind::RandomSource);
  EXPECT_EQ(asset.error().message, "failed to get random bytes");
  // build_app_response passes the failure on instead of falling back to another asset or to a 500
  // answer.
  EXPECT_FALSE(build_app_response("quarle://localhost/", table, program_security(), no_random));

  std::function<void()> task;
  // The spawn callback only stores the task, so the handler returns normally and the failure shows
  // only when the task runs.
  const auto handler = make_app_scheme_handler(
      std::make_shared<const AppSchemeData>(AppSchemeData{table, program_security(), no_random}),
      [&](std::function<void()> t) { task = std::move(t); });
  shell::SchemeRequest request;
  request.uri = "quarle://localhost/";
  handler(request, shell::SchemeResponder(std::make_shared<CapturingSink>()));
  ASSERT_TRUE(task);
  // The threadsafe style runs the death test in a freshly started copy of the test binary, which
  // stays reliable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchored pattern requires stderr to hold exactly that message and one newline.
  EXPECT_DEATH(task(), "^failed to get random bytes\n$");
}

TEST(LookupAsset, WithoutPolicyHtmlIsServedAsStored) {
  // A default SecuritySettings has no policy, so the page is neither rewritten nor given a policy,
  // and the bytes match the served file exactly.
  config::SecuritySettings security;  // no csp
  const auto asset = lookup_asset("/index.html", embedded_asset_table(), security);
  ASSERT_TRUE(asset);
  EXPECT_FALSE(asset->policy);
  EXPECT_EQ(asset->bytes, served_page("index.html"));
}

// The handler must not answer on the calling thread; the response appears only once the spawned
// task runs.
TEST(ServeAppRequest, AnswersFromTheSpawnedTaskOnly) {
  auto sink = std::make_shared<CapturingSink>();
  std::vector<std::function<void()>> tasks;
  auto data = std::make_shared<const AppSchemeData>(
      AppSchemeData{embedded_asset_table(), program_security()});
  const auto handler =
      make_app_scheme_handler(data, [&](std::function<void()> task) { tasks.push_back(task); });
  // After this reset, only references held by the handler and its task keep the table alive; if
  // they did not hold their own, the task below would read freed data.
  data.reset();  // the handler and its tasks keep what they need

  shell::SchemeRequest request;
  request.uri = "quarle://localhost/start.js";
  request.method = "GET";
  handler(request, shell::SchemeResponder(sink));
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_TRUE(sink->responses.empty());

  tasks.front()();
  ASSERT_EQ(sink->responses.size(), 1u);
  EXPECT_EQ(sink->responses[0].status, 200);
  EXPECT_EQ(sink->responses[0].body, served_page("start.js"));
}

}  // namespace
}  // namespace quarle::web
