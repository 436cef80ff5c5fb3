/*
 * Tests SemVer parsing, printing and ordering. It covers all five parts, the rejection of
 * malformed or out-of-range text, and precedence under the semantic-versioning rules.
 */
#include "util/semver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarle::util {
namespace {

TEST(SemVer, ParsesEveryPart) {
  const auto v = SemVer::parse("1.22.333-rc.1+build.7");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 1U);
  EXPECT_EQ(v->minor, 22U);
  EXPECT_EQ(v->patch, 333U);
  EXPECT_EQ(v->pre_release, "rc.1");
  EXPECT_EQ(v->build, "build.7");
  EXPECT_EQ(v->to_string(), "1.22.333-rc.1+build.7");
}

TEST(SemVer, RejectsWhatIsNotASemanticVersion) {
  // The bad texts have too few or too many parts, leading zeros, or an empty pre-release, build or
  // identifier. Others have a "v" prefix, a letter, a non-ASCII character or a major too large for
  // the integer.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", "v1.2.3", "1.2.x", "1.2.3-é", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Ascending, as the semantic-versioning rules order them.
  const std::vector<const char*> ascending = {"0.1.1",       "0.1.2",         "0.2.0",
                                              "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                              "1.10.0",      "2.0.0"};
  // Each adjacent pair is checked both ways, so < and > must agree.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = SemVer::parse(ascending[i]);
    const auto b = SemVer::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*b, *a);
  }
  // Build metadata is ignored when versions are compared.
  EXPECT_EQ(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b"));
}

}  // namespace
}  // namespace quarle::util
