/*
 * Runs UrlPattern against a JSON table of cases read from the source tree, plus a few fixed tests
 * on large input and on copying. Match, component and refusal cases each become a
 * value-parameterised suite. The parameters are built from the table when the suites are
 * instantiated, and each test is named by section and index. Match cases check test() on one URL,
 * component cases check the normalised strings a pattern was read as, and refusal cases check that
 * parse fails with a message holding both the reason and the pattern.
 */
#include "util/url_pattern.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace quarle::util {
namespace {

// Uses ADD_FAILURE rather than an ASSERT, because fatal gtest assertions only work in functions
// returning void. After a failure it returns the pattern parsed from "a:b", so the caller still
// gets a UrlPattern and the test goes on.
UrlPattern must_parse(const std::string& pattern) {
  auto parsed = UrlPattern::parse(pattern);
  if (!parsed) ADD_FAILURE() << parsed.error().message;
  return parsed ? std::move(*parsed) : *UrlPattern::parse("a:b");
}

// Opens and parses the file again on each call. QUARLE_SOURCE_DIR must be a string literal for the
// adjacent path to join it at compile time.
nlohmann::json table() {
  std::ifstream file(QUARLE_SOURCE_DIR "/tests/data/url_pattern_cases.json");
  return nlohmann::json::parse(file);
}

// The index is unique within a suite, so test names stay distinct even when several sections share
// a name.
std::string test_name(const std::string& section, std::size_t index) {
  return section + "_" + std::to_string(index);
}

// One URL tested against one pattern.
struct MatchCase {
  std::string section;
  std::string pattern;
  std::string url;
  bool matches;
};

// gtest calls this to show a parameter in failure output instead of dumping its bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\" url \"" << c.url << "\"";
}

// Flattens every section's cases into one list; each case keeps its section's name for its test
// name.
std::vector<MatchCase> match_cases() {
  std::vector<MatchCase> cases;
  const nlohmann::json data = table();
  for (const auto& section : data.at("matches")) {
    for (const auto& c : section.at("cases")) {
      cases.push_back(MatchCase{section.at("name").get<std::string>(),
                                c.at("pattern").get<std::string>(), c.at("url").get<std::string>(),
                                c.at("matches").get<bool>()});
    }
  }
  return cases;
}

class UrlPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatch, TestsTheUrl) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(must_parse(c.pattern).test(std::string_view(c.url)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlPatternMatch, testing::ValuesIn(match_cases()),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           return test_name(info.param.section, info.index);
                         });

// Normalised component strings: what the pattern was read as.
class UrlPatternComponents : public testing::TestWithParam<nlohmann::json> {};

TEST_P(UrlPatternComponents, ReadsEachComponent) {
  const nlohmann::json& c = GetParam();
  const UrlPattern pattern = must_parse(c.at("pattern").get<std::string>());
  EXPECT_EQ(pattern.protocol(), c.at("protocol"));
  EXPECT_EQ(pattern.username(), c.at("username"));
  EXPECT_EQ(pattern.password(), c.at("password"));
  EXPECT_EQ(pattern.hostname(), c.at("hostname"));
  EXPECT_EQ(pattern.port(), c.at("port"));
  EXPECT_EQ(pattern.pathname(), c.at("pathname"));
  EXPECT_EQ(pattern.search(), c.at("search"));
  EXPECT_EQ(pattern.hash(), c.at("hash"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlPatternComponents,
    testing::ValuesIn(table().at("components").get<std::vector<nlohmann::json>>()),
    [](const testing::TestParamInfo<nlohmann::json>& info) {
      return test_name("Components", info.index);
    });

// Syntax that is refused when the pattern is built, with the reason.
struct RefusedCase {
  std::string section;
  std::string pattern;
  std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\"";
}

std::vector<RefusedCase> refused_cases() {
  std::vector<RefusedCase> cases;
  const nlohmann::json data = table();
  for (const auto& section : data.at("refused")) {
    for (const auto& c : section.at("cases")) {
      cases.push_back(RefusedCase{section.at("name").get<std::string>(),
                                  c.at("pattern").get<std::string>(),
                                  c.at("reason").get<std::string>()});
    }
  }
  return cases;
}

class UrlPatternRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(UrlPatternRefused, NamesTheReason) {
  const RefusedCase& c = GetParam();
  const auto parsed = UrlPattern::parse(c.pattern);
  // The streamed message is only built when the assertion fails, that is when parsing succeeded
  // and parsed holds a value.
  ASSERT_FALSE(parsed.has_value()) << "accepted: pathname " << parsed->pathname();
  EXPECT_NE(parsed.error().message.find(c.reason), std::string::npos) << parsed.error().message;
  // The message must also quote the refused pattern itself.
  EXPECT_NE(parsed.error().message.find(c.pattern), std::string::npos) << parsed.error().message;
}

INSTANTIATE_TEST_SUITE_P(Table, UrlPatternRefused, testing::ValuesIn(refused_cases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return test_name(info.param.section, info.index);
                         });

// Wildcards in a row against a long URL: no backtracking, so this ends at once.
TEST(UrlPatternHostileInput, ManyWildcardsOnALongPathStayLinear) {
  // With 200000 'a's, the eight "*a" groups have countless ways to split the path. test() must
  // still finish at once: false without the final 'b', true with it.
  const UrlPattern pattern = must_parse("https://*/*a*a*a*a*a*a*a*a*b");
  const std::string path(200000, 'a');
  EXPECT_FALSE(pattern.test("https://example.com/" + path));
  EXPECT_TRUE(pattern.test("https://example.com/" + path + "b"));
}

// Each wildcard is a group of its own whose name is checked against the others: a pattern of
// 100,000 of them once took minutes to read.
TEST(UrlPatternHostileInput, APatternOfManyGroupsIsReadAtOnce) {
  // Each of the 50000 rounds adds a wildcard and a named group, 100000 groups in all. Naming
  // g49999 a second time below makes the pattern refused.
  std::string path;
  for (int i = 0; i < 50000; ++i) path += "*/:g" + std::to_string(i) + "/";
  const UrlPattern pattern = must_parse("https://example.com/" + path);
  EXPECT_FALSE(pattern.test("https://example.com/x"));
  EXPECT_FALSE(UrlPattern::parse("https://example.com/" + path + ":g49999").has_value());
}

// Copy construction, copy assignment onto an existing copy, and a move must each leave a pattern
// that matches, and the original must keep matching too.
TEST(UrlPatternCopies, KeepMatching) {
  const UrlPattern original = must_parse("https://cloud.quarle.app/*");
  UrlPattern copy = original;
  copy = original;
  const UrlPattern moved = std::move(copy);
  EXPECT_TRUE(moved.test("https://cloud.quarle.app/x"));
  EXPECT_TRUE(original.test("https://cloud.quarle.app/x"));
}

}  // namespace
}  // namespace quarle::util
