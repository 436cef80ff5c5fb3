// Which URLs and paths the opener admits: the program's own scopes, the path patterns, and the
// path a page's text really reaches.

#include "services/opener_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace quarle::services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the permission data for the build's cloud host and takes the global `opener` scope.
// Scheme and host are matched without regard to case, and an explicit default port (443 for https)
// counts as no port.
TEST(OpenerScope, ThePermissionDataAdmitsWebMailAndPhoneUrlsOnly) {
  const auto data = config::build_permission_data(QUARLE_CLOUD_HOST_VALUE);
  ASSERT_TRUE(data) << data.error().message;
  const config::Scope* opener = (*data)->global_scope_of("opener");
  ASSERT_NE(opener, nullptr);
  const std::vector<config::Scope> scopes{*opener};
  for (const char* url : {"https://example.org/a?b#c", "http://127.0.0.1/", "mailto:a@b.c",
                          "tel:+123", "HTTPS://EXAMPLE.ORG", "https://example.org:443/"}) {
    EXPECT_TRUE(url_in_scope(scopes, url)) << url;
  }
  // "http://*" names no port, so only the scheme's default one.
  for (const char* url :
       {"http://127.0.0.1:8080/", "file:///etc/hosts", "javascript:alert(1)", "data:text/html,x",
        "ftp://example.org/", "quarle://localhost/index.html", "not a url", "/etc/hosts", ""}) {
    EXPECT_FALSE(url_in_scope(scopes, url)) << url;
  }
  auto denied = scopes;
  denied.push_back({{}, {json{{"url", "https://example.org/*"}}}});
  EXPECT_FALSE(url_in_scope(denied, "https://example.org/x"));
  EXPECT_TRUE(url_in_scope(denied, "https://example.com/x"));
}

// `$HOME` becomes the home argument. `**` spans any depth, dot names included, but needs at least
// one component below home. `*` and `?` stay within one component, `?` being one character. A
// backslash makes the next character literal. A longer variable name such as `$HOMEDIR` is not
// read as `$HOME` plus text.
TEST(OpenerScope, PathPatterns) {
  const fs::path home = "/home/u";
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"$HOME", "/home/u", true},
      {"$HOME", "/home/u/a", false},
      {"$HOME/**", "/home/u/a", true},
      {"$HOME/**", "/home/u/a/b/.c", true},
      {"$HOME/**", "/home/u", false},
      {"$HOME/**", "/home/user2/a", false},
      {"$HOME/**", "/etc/hosts", false},
      {"$HOME/*", "/home/u/a", true},
      {"$HOME/*", "/home/u/a/b", false},
      {"$HOME/?.txt", "/home/u/a.txt", true},
      {"$HOME/?.txt", "/home/u/ab.txt", false},
      {"$HOMEDIR/**", "/home/u/a", false},  // another variable, which this scope never names
      {"$APPDATA/**", "/home/u/a", false},
      {"/data/\\*", "/data/*", true},
      {"/data/\\*", "/data/x", false},
      {"/**/*.png", "/a/b/c.png", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_pattern_matches(c.pattern, c.path, home), c.matches)
        << c.pattern << " " << c.path;
  }
  // The home directory's own characters are plain text, never wildcards.
  EXPECT_FALSE(path_pattern_matches("$HOME/**", "/home/sXr/a", "/home/s*r"));
  EXPECT_TRUE(path_pattern_matches("$HOME/**", "/home/s*r/a", "/home/s*r"));
}

// An allow entry admits the `.ssh` path, yet the deny entry refuses it. An empty scope list admits
// nothing.
TEST(OpenerScope, DenyEntriesWinOverAllowEntries) {
  const std::vector<config::Scope> scopes{
      {{json{{"path", "$HOME/**"}}}, {}},
      {{}, {json{{"path", "$HOME/.ssh/**"}}}},
  };
  EXPECT_TRUE(path_in_scope(scopes, "/home/u/a.png", "/home/u"));
  EXPECT_FALSE(path_in_scope(scopes, "/home/u/.ssh/id", "/home/u"));
  EXPECT_FALSE(path_in_scope({}, "/home/u/a.png", "/home/u"));
}

// A home with a link out of it, as a page might try to use it.
class ResolvedPath : public testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the trailing `XXXXXX` in the buffer itself. `canonical` then resolves any
    // link in the temp path, so resolved results compare equal to the paths built from `root`.
    char pattern[] = "/tmp/opener-scope-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = fs::canonical(pattern);
    home = root / "home";
    fs::create_directories(home / "pictures");
    // A link inside home pointing outside it, to `/etc`.
    fs::create_directory_symlink("/etc", home / "etc-link");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  fs::path home;
};

// Links, `.`, `..` and doubled slashes are resolved before anything is checked. `missing` does not
// exist, yet `missing/..` still cancels out. Relative or empty input gives an empty path.
TEST_F(ResolvedPath, ResolvesLinksAndParentStepsBeforeAnyCheck) {
  const std::string h = home.string();
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {h + "/pictures/a.png", home / "pictures/a.png"},
      {h + "//pictures/./a.png", home / "pictures/a.png"},
      {h + "/", home},
      {h + "/../../../etc/hosts", "/etc/hosts"},
      {h + "/etc-link/hosts", "/etc/hosts"},
      {h + "/missing/../etc-link/hosts", "/etc/hosts"},
      {h + "/missing/../../home/pictures", home / "pictures"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(resolved_path(given), expected) << given;
  }
  EXPECT_EQ(resolved_path("pictures/a.png"), fs::path());
  EXPECT_EQ(resolved_path(""), fs::path());

  const std::vector<config::Scope> scopes{
      {{json{{"path", "$HOME"}}, json{{"path", "$HOME/**"}}}, {}}};
  // Once resolved, a path through `etc-link` lies in `/etc` and falls outside both `$HOME`
  // entries.
  EXPECT_TRUE(path_in_scope(scopes, resolved_path(h + "/pictures/a.png"), home));
  EXPECT_FALSE(path_in_scope(scopes, resolved_path(h + "/etc-link/hosts"), home));
}

}  // namespace
}  // namespace quarle::services
