/*
 * Tests the permission data built for the program's cloud host: which commands are granted, to
 * which windows and origins, with which scopes, and how check_command answers each case.
 * program_data() builds the data from kHost and throws on failure, so a build error shows as an
 * exception in the test. Other tests feed hand-made capabilities through resolve_permissions with
 * build_permission_vocabulary to check denials and the refusal of unknown names. Further tests
 * check the vocabulary of sixteen manifests and shell-style label matching. The death test expects
 * a reader that throws inside with_lock to leave the lock broken, so every later check aborts.
 */
#include "config/permission_data.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "util/label_pattern.hpp"

namespace quarle::config {
namespace {

// Comes from a build-time macro, so every expected URL pattern below follows whatever host the
// build names.
const std::string kHost = QUARLE_CLOUD_HOST_VALUE;

// Turns the error side of the result into an exception, so a test fails at this call instead of
// dereferencing an empty result.
std::shared_ptr<const PermissionData> program_data() {
  auto data = build_permission_data(kHost);
  if (!data) throw std::runtime_error(data.error().message);
  return *data;
}

// A URL the parser rejects throws, so a mistyped table row fails loudly instead of being tested as
// some other origin.
CallOrigin remote(const std::string& url) {
  auto parsed = util::Url::parse(url);
  if (!parsed) throw std::runtime_error("bad test URL " + url);
  return CallOrigin::remote(std::move(*parsed));
}

TEST(PermissionData, GrantsTheProgramsCommandsToTheMainWindowLocallyAndOnTheCloudHost) {
  const auto data = program_data();
  std::vector<std::string> commands;
  // The names are compared as a vector at the end, so allowed_commands must iterate in exactly
  // this alphabetical order.
  for (const auto& [command, grants] : data->allowed_commands()) {
    commands.push_back(command);
    ASSERT_EQ(grants.size(), 2U) << command;
    EXPECT_FALSE(grants[0].context.remote.has_value()) << command;
    EXPECT_EQ(grants[1].context.pattern_text, "https://" + kHost + "/*") << command;
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_EQ(grant.scope_id, command == "plugin:opener|open_path"
                                    ? std::optional<std::uint64_t>(1)
                                    : std::nullopt)
          << command;
    }
  }
  // The fs entries include open and write next to write_file, which matches the allow list that
  // the vocabulary test expects for allow-write-file.
  const std::vector<std::string> expected = {"plugin:dialog|open",
                                             "plugin:dialog|save",
                                             "plugin:fs|open",
                                             "plugin:fs|write",
                                             "plugin:fs|write_file",
                                             "plugin:notification|batch",
                                             "plugin:notification|cancel",
                                             "plugin:notification|check_permissions",
                                             "plugin:notification|create_channel",
                                             "plugin:notification|delete_channel",
                                             "plugin:notification|get_active",
                                             "plugin:notification|get_pending",
                                             "plugin:notification|is_permission_granted",
                                             "plugin:notification|list_channels",
                                             "plugin:notification|notify",
                                             "plugin:notification|permission_state",
                                             "plugin:notification|register_action_types",
                                             "plugin:notification|register_listener",
                                             "plugin:notification|remove_active",
                                             "plugin:notification|remove_listener",
                                             "plugin:notification|request_permission",
                                             "plugin:notification|show",
                                             "plugin:opener|open_path",
                                             "plugin:opener|open_url"};
  EXPECT_EQ(commands, expected);
  // The program's own capabilities produce no denials at all.
  EXPECT_TRUE(data->denied_commands().empty());
}

// Command scopes are keyed by the id that open_path's grants carry (1); id 2 has none. The
// opener's URL scope is global and is looked up by plugin name instead.
TEST(PermissionData, ScopesOfTheOpener) {
  const auto data = program_data();
  ASSERT_EQ(data->command_scopes().size(), 1U);
  const Scope* paths = data->command_scope_of(1);
  ASSERT_NE(paths, nullptr);
  // Scopes are compared through their JSON form, so both order and field names count: $HOME itself
  // and everything below it.
  EXPECT_EQ(nlohmann::json(paths->allow),
            nlohmann::json::parse(R"([{"path":"$HOME"},{"path":"$HOME/**"}])"));
  EXPECT_TRUE(paths->deny.empty());
  EXPECT_EQ(data->command_scope_of(2), nullptr);

  ASSERT_EQ(data->global_scopes().size(), 1U);
  const Scope* urls = data->global_scope_of("opener");
  ASSERT_NE(urls, nullptr);
  EXPECT_EQ(nlohmann::json(urls->allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(urls->deny.empty());
  EXPECT_EQ(data->global_scope_of("fs"), nullptr);
}

// One table row: origin is the word "local" or a URL passed through remote(), and granted says
// whether check_command should return grants.
struct CheckCase {
  std::string command;
  std::string window;
  std::string origin;  // "local" or a URL
  bool granted;
};

class CheckCommand : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCommand, AnswersForCommandWindowAndOrigin) {
  // Static, so the data is built once and shared by every row of the table.
  static const auto data = program_data();
  const auto& c = GetParam();
  const auto origin = c.origin == "local" ? CallOrigin::local() : remote(c.origin);
  // The window label is passed both as the window and as the webview label.
  const auto grants = data->check_command(c.command, c.window, c.window, origin);
  ASSERT_EQ(grants.has_value(), c.granted);
  if (grants) {
    ASSERT_EQ(grants->size(), 1U);
    // A granted call gets the single grant for its origin: the local grant for a local call, the
    // host-bound one for a remote call.
    EXPECT_EQ((*grants)[0].context.remote.has_value(), !origin.is_local());
  }
}

// The host with any path, query or fragment passes, and so does the explicit default port 443.
// Refused are: another host, the host used as a subdomain prefix or as userinfo, plain http, and
// port 8443. Also refused are another window or a longer label, a truncated or unlisted command,
// and a name without the "plugin:" prefix.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckCommand,
    ::testing::Values(
        CheckCase{"plugin:dialog|save", "main", "local", true},
        CheckCase{"plugin:dialog|save", "main", "https://" + kHost + "/", true},
        CheckCase{"plugin:dialog|save", "main", "https://" + kHost + "/studio/x?y=1#z", true},
        CheckCase{"plugin:fs|write_file", "main", "https://" + kHost + ":443/a", true},
        CheckCase{"plugin:dialog|save", "main", "https://example.org/", false},
        CheckCase{"plugin:dialog|save", "main", "https://" + kHost + ".example.org/", false},
        CheckCase{"plugin:dialog|save", "main", "https://" + kHost + "@example.org/", false},
        CheckCase{"plugin:dialog|save", "main", "http://" + kHost + "/", false},
        CheckCase{"plugin:dialog|save", "main", "https://" + kHost + ":8443/", false},
        CheckCase{"plugin:dialog|save", "other", "local", false},
        CheckCase{"plugin:dialog|save", "mainx", "https://" + kHost + "/", false},
        CheckCase{"plugin:dialog|sav", "main", "local", false},
        CheckCase{"plugin:dialog|message", "main", "local", false},
        CheckCase{"plugin:event|listen", "main", "local", false},
        CheckCase{"plugin:window|set_title", "main", "https://" + kHost + "/", false},
        CheckCase{"plugin:updater|check", "main", "local", false},
        CheckCase{"plugin:window-state|save_window_state", "main", "local", false},
        CheckCase{"plugin:notification|show", "main", "local", true},
        CheckCase{"plugin:opener|open_url", "main", "https://" + kHost + "/", true},
        CheckCase{"dialog|save", "main", "local", false}));

// The deny capability names a different window, yet the local call is refused, so the test
// requires denials to apply whatever their labels. The deny lists no remote URLs, and the remote
// call from the host still passes.
TEST(PermissionData, DenialsWinAndIgnoreLabels) {
  Capability grant{{"main"}, true, {"https://" + kHost + "/*"}, {{"dialog:allow-open", {}, {}}}};
  Capability deny{{"elsewhere"}, true, {}, {{"dialog:deny-open", {}, {}}}};
  auto data = resolve_permissions({grant, deny}, build_permission_vocabulary());
  ASSERT_TRUE(data) << data.error().message;
  EXPECT_FALSE((*data)->check_command("plugin:dialog|open", "main", "main", CallOrigin::local()));
  EXPECT_TRUE((*data)->check_command("plugin:dialog|open", "main", "main",
                                     remote("https://" + kHost + "/")));
}

// The grants list window patterns only. Window "main" with webview "other" passes, but a webview
// labelled "main" inside window "other" finds no webview pattern to match.
TEST(PermissionData, AWebViewPatternAloneCanGrant) {
  const auto data = program_data();
  EXPECT_TRUE(data->check_command("plugin:dialog|open", "main", "other", CallOrigin::local()));
  EXPECT_FALSE(data->check_command("plugin:dialog|open", "other", "main", CallOrigin::local()));
}

// The three names are an unknown permission of a known manifest, an unknown manifest and a name
// with no permission part. Each must make resolution fail rather than be skipped.
TEST(PermissionData, ResolutionRefusesWhatItDoesNotKnow) {
  for (const char* name : {"dialog:allow-everything", "nothing:default", "dialog"}) {
    Capability c{{"main"}, true, {}, {{name, {}, {}}}};
    EXPECT_FALSE(resolve_permissions({c}, build_permission_vocabulary())) << name;
  }
}

// The reader's exception reaches the caller, and the next check_command must abort with this
// message instead of reading data left in an unknown state.
TEST(PermissionDataDeathTest, AReaderThatFailsUnderTheLockMakesEveryLaterCheckFatal) {
  const auto data = program_data();
  EXPECT_THROW(data->with_lock([]() -> int { throw std::runtime_error("reader failed"); }),
               std::runtime_error);
  EXPECT_DEATH(data->check_command("plugin:dialog|open", "main", "main", CallOrigin::local()),
               "permission data lock is broken");
}

// commands_of counts only allow- permissions that name one command and no scope, so sets and
// scoped permissions do not inflate the totals.
TEST(PermissionVocabulary, HoldsTheSixteenManifests) {
  const auto v = build_permission_vocabulary();
  const auto commands_of = [&](const std::string& manifest) {
    std::size_t n = 0;
    for (const auto& [name, p] : v.at(manifest).permissions) {
      if (name.starts_with("allow-") && p.allow.size() == 1 && p.scope_allow.empty()) ++n;
    }
    return n;
  };
  // The table lists fourteen manifests. "core" and "fs" make sixteen and are checked separately
  // below.
  ASSERT_EQ(v.size(), 16U);
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"core:app", 18},    {"core:event", 4},     {"core:image", 5},    {"core:menu", 22},
      {"core:path", 9},    {"core:resources", 1}, {"core:tray", 16},    {"core:webview", 18},
      {"core:window", 79}, {"dialog", 5},         {"notification", 17}, {"opener", 3},
      {"updater", 4},      {"window-state", 3}};
  for (const auto& [manifest, n] : sizes) EXPECT_EQ(commands_of(manifest), n) << manifest;

  // "core" itself is checked only through its default set of nine entries, which starts with
  // core:path:default.
  EXPECT_EQ(v.at("core").default_set.size(), 9U);
  EXPECT_EQ(v.at("core").default_set.front(), "core:path:default");
  EXPECT_EQ(v.at("core:window").default_set.size(), 28U);
  EXPECT_EQ(v.at("core:app").permissions.at("allow-quarle-version").allow,
            std::vector<std::string>{"quarle_version"});
  EXPECT_EQ(v.at("dialog").permissions.at("deny-confirm").deny,
            std::vector<std::string>{"message"});
  EXPECT_EQ(v.at("opener").default_set,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
}

// fs is mostly scopes and sets, so it is checked through its set count, scope contents, platform
// limits and default set rather than commands_of.
TEST(PermissionVocabulary, FileSystemManifest) {
  const auto fs = build_permission_vocabulary().at("fs");
  EXPECT_EQ(fs.sets.size(), 155U);
  EXPECT_EQ(fs.permissions.at("allow-write-file").allow,
            (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(nlohmann::json(fs.permissions.at("scope-home").scope_allow),
            nlohmann::json::parse(R"([{"path":"$HOME"},{"path":"$HOME/*"}])"));
  EXPECT_EQ(nlohmann::json(fs.permissions.at("scope-download-index").scope_allow),
            nlohmann::json::parse(R"([{"path":"$DOWNLOAD"}])"));
  EXPECT_EQ(fs.permissions.at("scope-app-recursive").scope_allow.size(), 10U);
  EXPECT_EQ(fs.permissions.at("deny-webview-data-linux").scope_deny.size(), 9U);
  EXPECT_EQ(fs.permissions.at("deny-webview-data-linux").platforms,
            std::vector<std::string>{"linux"});
  EXPECT_EQ(fs.sets.at("allow-picture-meta"),
            (std::vector<std::string>{"read-meta", "scope-picture-index"}));
  EXPECT_EQ(fs.sets.at("allow-app-write-recursive"),
            (std::vector<std::string>{"write-all", "scope-app-recursive"}));
  EXPECT_EQ(fs.default_set,
            (std::vector<std::string>{"create-app-specific-dirs",
                                      "read-app-specific-dirs-recursive", "deny-default"}));
}

// Patterns must match the whole label, case-sensitive. ? matches one character, * matches any run
// including "/" and the empty label, and brackets take classes, ranges and ! negation.
TEST(LabelPattern, MatchesWholeLabelsShellStyle) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  for (const auto& c : std::vector<Case>{{"main", "main", true},
                                         {"main", "Main", false},
                                         {"main", "main2", false},
                                         {"main", "xmain", false},
                                         {"ma?n", "main", true},
                                         {"m*", "m", true},
                                         {"m*", "main/sub", true},
                                         {"*", "", true},
                                         {"[mn]ain", "nain", true},
                                         {"[!m]ain", "main", false},
                                         {"[a-c]*", "b.x", true}}) {
    EXPECT_EQ(util::label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
  }
}

}  // namespace
}  // namespace quarle::config
