/*
 * Checks `build_page_policy`, which takes a CSP header, a page, hashes, a modification rule and a
 * nonce source. It returns the header with `script-src` and `style-src` extended and the page with
 * its nonce placeholders filled. Script placeholders take nonces before the style placeholder
 * does. Directives that are absent are created with `'self'`. Directives named by the modification
 * rule stay untouched, along with their placeholders. A nonce source that fails makes the whole
 * call fail.
 */
#include "web/page_policy.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace quarle::web {
namespace {

// Hands out 11, 12, 13... so that each nonce shows where it went.
NonceSource counting_nonces() {
  // The counter lives in the mutable lambda, so each call returns one more than the last.
  return [next = std::uint64_t{11}]() mutable -> util::Result<std::uint64_t> { return next++; };
}

// The listed directives are the ones the last table case expects to be left unmodified; the
// leading `false` is passed as it is.
config::CspModification forbidding(std::vector<std::string> directives) {
  return config::CspModification{false, std::move(directives)};
}

struct PolicyCase {
  std::string name;
  std::string policy;
  std::string page;
  std::vector<PolicyHash> hashes;
  config::CspModification modification;
  std::string header;
  std::string served_page;
};

// Lets the test runner name each case by its description.
void PrintTo(const PolicyCase& c, std::ostream* os) {
  *os << c.name;
}

class PagePolicyCases : public testing::TestWithParam<PolicyCase> {};

TEST_P(PagePolicyCases, ExtendsTheAllowedDirectives) {
  const auto& c = GetParam();
  const auto result =
      build_page_policy(c.policy, c.page, c.hashes, c.modification, counting_nonces());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->header, c.header);
  EXPECT_EQ(result->page, c.served_page);
}

const std::string kPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
    "connect-src https://cloud.example";
const PolicyHash kScriptHash{HashKind::Script, "'sha256-script='"};
const PolicyHash kScriptHash2{HashKind::Script, "'sha256-script2='"};
const PolicyHash kStyleHash{HashKind::Style, "'sha256-style='"};
// Two script placeholders with a style placeholder between them. The expected output shows nonces
// counted for the scripts first: 11 and 12 to the scripts in page order, 13 to the style.
const std::string kPlaceholders =
    "<script nonce=\"__QUARLE_SCRIPT_NONCE__\"></script><style nonce=\"__QUARLE_STYLE_NONCE__\">"
    "</style><script nonce=\"__QUARLE_SCRIPT_NONCE__\"></script>";

// In the second case, `script-src` gains `'self'`, then nonces 11 and 12, then the two script
// hashes in the order given. The fourth case shows whitespace normalised and a repeated directive
// keeping its first position but its last value.
INSTANTIATE_TEST_SUITE_P(
    All, PagePolicyCases,
    testing::Values(
        PolicyCase{"index page: one script hash, no nonce",
                   kPolicy,
                   "<p>start</p>",
                   {kScriptHash},
                   {},
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                   "script-src 'self' 'sha256-script='; connect-src https://cloud.example",
                   "<p>start</p>"},
        PolicyCase{"each placeholder gets its own nonce; nonces before hashes",
                   "script-src https://cdn.example; style-src 'self' 'unsafe-hashes'",
                   kPlaceholders,
                   {kScriptHash, kStyleHash, kScriptHash2},
                   {},
                   "script-src https://cdn.example 'self' 'nonce-11' 'nonce-12' 'sha256-script=' "
                   "'sha256-script2='; style-src 'self' 'unsafe-hashes' 'nonce-13' 'sha256-style='",
                   "<script nonce=\"11\"></script><style nonce=\"13\"></style>"
                   "<script nonce=\"12\"></script>"},
        PolicyCase{"missing directives are created",
                   "default-src 'none'",
                   kPlaceholders,
                   {},
                   {},
                   "default-src 'none'; script-src 'self' 'nonce-11' 'nonce-12'; "
                   "style-src 'self' 'nonce-13'",
                   "<script nonce=\"11\"></script><style nonce=\"13\"></style>"
                   "<script nonce=\"12\"></script>"},
        PolicyCase{"nothing to add leaves the directives as they are",
                   "  default-src  'self' ;script-src a;img-src b;script-src c ; ",
                   "<p></p>",
                   {},
                   {},
                   "default-src 'self'; script-src c; img-src b",
                   "<p></p>"},
        PolicyCase{"a directive that may not be modified is left alone",
                   kPolicy,
                   kPlaceholders,
                   {kScriptHash, kStyleHash},
                   forbidding({"script-src"}),
                   "default-src 'self'; img-src 'self' data:; style-src 'self' 'nonce-11' "
                   "'sha256-style='; script-src 'self'; connect-src https://cloud.example",
                   "<script nonce=\"__QUARLE_SCRIPT_NONCE__\"></script><style nonce=\"11\">"
                   "</style><script nonce=\"__QUARLE_SCRIPT_NONCE__\"></script>"}));

// With the default source, nonces are decimal numbers, and the two script nonces differ.
TEST(PagePolicy, NoncesAreFreshRandomDecimalNumbers) {
  const auto result = build_page_policy("script-src 'self'", kPlaceholders, {}, {});
  ASSERT_TRUE(result);
  const std::regex pattern(
      "script-src 'self' 'nonce-([0-9]+)' 'nonce-([0-9]+)'; "
      "style-src 'self' 'nonce-([0-9]+)'");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(result->header, m, pattern)) << result->header;
  EXPECT_NE(m[1], m[2]);
  EXPECT_EQ(result->page, "<script nonce=\"" + m[1].str() + "\"></script><style nonce=\"" +
                              m[3].str() + "\"></style><script nonce=\"" + m[2].str() +
                              "\"></script>");
}

// A failing nonce source turns into a fixed error message.
TEST(PagePolicy, RandomSourceFailureIsAnError) {
  const NonceSource broken = [] { return util::Result<std::uint64_t>(util::fail("no entropy")); };
  const auto result = build_page_policy(kPolicy, kPlaceholders, {}, {}, broken);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "failed to get random bytes");
  // Pages without placeholders never ask for randomness.
  EXPECT_TRUE(build_page_policy(kPolicy, "<p></p>", {}, {}, broken));
}

}  // namespace
}  // namespace quarle::web
