/*
 * Checks Dispatcher. It checks a bridge call's invoke key and looks up the command's grant in the
 * program's permission data for the call's origin and window. It then hands an Invocation to the
 * matching service or answers with an error. The fixture registers two RecordingService instances
 * and a ChannelService, and keeps raw pointers to the recording ones so tests can read their
 * calls. run builds each BridgeCall and CallSite and turns the reply into a string.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge_fakes.hpp"
#include "web/channel_service.hpp"
#include "web/dispatch.hpp"

namespace quarle::web {
namespace {

using testing::RecordingPage;
using testing::RecordingService;

const std::string kHost = QUARLE_CLOUD_HOST_VALUE;
// The only invoke key the dispatcher accepts; calls carrying any other key are dropped.
constexpr const char* kKey = "0123456789abcdefghij";

// Permission data built for the configured cloud host; a build failure throws, so the fixture
// fails loudly instead of running with no permissions.
std::shared_ptr<const config::PermissionData> program_permissions() {
  auto data = config::build_permission_data(kHost);
  if (!data) throw std::runtime_error(data.error().message);
  return *data;
}

class Dispatch : public ::testing::Test {
 protected:
  // The raw pointers stay valid after the moves, because moving a unique_ptr into the vector moves
  // only the pointer, not the service it owns.
  Dispatch() {
    auto d =
        std::make_unique<RecordingService>("dialog", std::set<std::string, std::less<>>{"save"});
    auto o = std::make_unique<RecordingService>("opener",
                                                std::set<std::string, std::less<>>{"open_path"});
    dialog = d.get();
    opener = o.get();
    services.push_back(std::move(d));
    services.push_back(std::move(o));
    services.push_back(std::make_unique<ChannelService>());
  }

  // Dispatches a call from the web view "main" (or `window`) and returns its outcome: the
  // error or result as JSON, or "dropped".
  std::string run(std::string command, std::string origin, std::string window = "main",
                  std::string key = kKey, shell::HeaderList headers = {}) {
    // The command is followed by callback id 1 and error id 2, the origin, an empty JSON object as
    // the body, the headers and the key.
    BridgeCall call{
        std::move(command), 1, 2, std::move(origin), nlohmann::json::object(), std::move(headers),
        std::move(key)};
    // Window and webview get the same label, with a null app handle; the permission checks look at
    // that label.
    CallSite site{window, window, shell::AppHandle(nullptr), page, nullptr, services};
    // Shared so the reply callback can fill it; an empty outcome after a dispatched call reads as
    // "unanswered".
    auto outcome = std::make_shared<std::optional<shell::Outcome>>();
    const bool dispatched = dispatcher.dispatch(
        std::move(call), site, [outcome](shell::Outcome o) { *outcome = std::move(o); });
    // dispatch returns false for a dropped call, and such a call must not have sent any reply.
    if (!dispatched) {
      EXPECT_FALSE(*outcome);
      return "dropped";
    }
    if (!*outcome) return "unanswered";
    // Assumes a JSON reply; a Bytes reply would make std::get throw, so byte replies are read
    // directly in the channel test.
    const auto& text = std::get<shell::JsonText>((*outcome)->value).text;
    return ((*outcome)->ok ? "ok " : "error ") + text;
  }

  // Declared before dispatcher so it is initialised first, since dispatcher is constructed from
  // it.
  std::shared_ptr<const config::PermissionData> permissions = program_permissions();
  std::vector<std::unique_ptr<shell::Service>> services;
  RecordingService* dialog;
  RecordingService* opener;
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  Dispatcher dispatcher{kKey, permissions, {"quarle", "localhost", {"quarle", "ipc"}}};
};

// A remote grant reaches the service with the origin normalised to a trailing slash and with no
// scopes attached.
TEST_F(Dispatch, RunsAGrantedCommandWithTheCallsDetails) {
  const auto remote = "https://" + kHost;
  EXPECT_EQ(run("plugin:dialog|save", remote), R"(ok {"ran":"save"})");
  ASSERT_EQ(dialog->calls.size(), 1U);
  const auto& call = dialog->calls[0];
  EXPECT_EQ(call.command, "save");
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.webview_label, "main");
  ASSERT_NE(call.origin.url(), nullptr);
  EXPECT_EQ(call.origin.url()->href(), remote + "/");
  ASSERT_EQ(call.grants.size(), 1U);
  EXPECT_TRUE(call.grants[0].context.remote.has_value());
  EXPECT_EQ(call.page, page);
  EXPECT_TRUE(call.command_scopes.empty());
  EXPECT_FALSE(call.global_scope);

  // The grant's scope and the plug-in's global scope come with the call.
  EXPECT_EQ(run("plugin:opener|open_path", "quarle://localhost"), R"(ok {"ran":"open_path"})");
  ASSERT_EQ(opener->calls.size(), 1U);
  // The opener call comes from the local origin and carries the grant's two path entries plus the
  // plugin's four global entries.
  EXPECT_TRUE(opener->calls[0].origin.is_local());
  ASSERT_EQ(opener->calls[0].command_scopes.size(), 1U);
  EXPECT_EQ(opener->calls[0].command_scopes[0].allow,
            (std::vector<config::ScopeEntry>{{{"path", "$HOME"}}, {{"path", "$HOME/**"}}}));
  ASSERT_TRUE(opener->calls[0].global_scope);
  EXPECT_EQ(opener->calls[0].global_scope->allow.size(), 4U);
}

// For plugin commands the ACL is checked first. A foreign window or origin, plain http, an
// unparsable origin or an ungranted command all say "not allowed by ACL". Only then comes "plugin
// not found", and last "Command not found". A command outside the plugin: form is reported as not
// found even from a foreign origin and window.
TEST_F(Dispatch, RefusesInTheOrderOfPermissionPluginAndCommand) {
  const std::string remote = "https://" + kHost + "/app/page?x";
  struct Case {
    std::string command, origin, window, outcome;
  };
  const std::vector<Case> cases = {
      {"plugin:dialog|save", "quarle://localhost", "main", R"(ok {"ran":"save"})"},
      {"plugin:dialog|save", "ipc://localhost", "main", R"(ok {"ran":"save"})"},
      {"plugin:dialog|save", "quarle://localhost/index.html", "other",
       R"(error "Command plugin:dialog|save not allowed by ACL")"},
      {"plugin:dialog|save", "https://evil.example", "main",
       R"(error "Command plugin:dialog|save not allowed by ACL")"},
      {"plugin:dialog|save", "http://" + kHost, "main",
       R"(error "Command plugin:dialog|save not allowed by ACL")"},
      {"plugin:dialog|save", "not a url", "main",
       R"(error "Command plugin:dialog|save not allowed by ACL")"},
      {"plugin:event|listen", remote, "main",
       R"(error "Command plugin:event|listen not allowed by ACL")"},
      {"plugin:dialog|message", remote, "main",
       R"(error "Command plugin:dialog|message not allowed by ACL")"},
      {"plugin:notification|show", remote, "main", R"(error "plugin notification not found")"},
      {"plugin:dialog|open", remote, "main", R"(error "Command open not found")"},
      {"x", remote, "main", R"(error "Command x not found")"},
      {"x", "https://evil.example", "other", R"(error "Command x not found")"},
      // The channel fetch command needs no grant, from any origin and window.
      {"plugin:__QUARLE_CHANNEL__|fetch", "https://evil.example", "other",
       R"(error "missing channel id header")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command, c.origin, c.window), c.outcome) << c.command << " " << c.origin;
  }
}

// The keys differ by one letter's case, a trailing space, being empty or being short. The log must
// say the key was wrong without printing either the expected or the given key.
TEST_F(Dispatch, DropsACallWithAWrongKeyAndNamesNoKey) {
  for (const std::string key : {"0123456789abcdefghiJ", "0123456789abcdefghij ", "", "x"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run("plugin:dialog|save", "quarle://localhost", "main", key), "dropped");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wrong"), std::string::npos) << err;
    EXPECT_EQ(err.find(kKey), std::string::npos) << err;
    // Skipped for the empty key, because find of an empty string always succeeds.
    if (!key.empty()) {
      EXPECT_EQ(err.find(key), std::string::npos) << err;
    }
  }
  EXPECT_TRUE(dialog->calls.empty());
}

// An exception thrown while the service runs becomes an error reply carrying the exception's
// message.
TEST_F(Dispatch, AThrowingCommandRejectsTheCall) {
  dialog->on_call = [](shell::Invocation) { throw std::runtime_error("disk on fire"); };
  EXPECT_EQ(run("plugin:dialog|save", "quarle://localhost"), R"(error "disk on fire")");
}

// store returns an id, and fetch reads it from the quarle-channel-id header. A second fetch of the
// same id finds nothing, so each message is handed over once, and an id that is not a number is
// reported as a missing header.
TEST_F(Dispatch, ChannelFetchHandsOverAStoredMessageOnce) {
  const auto json = page->channel_queue().store(shell::JsonText{R"({"big":true})"});
  const auto bytes = page->channel_queue().store(shell::Bytes{1, 2, 3});
  ASSERT_TRUE(json && bytes);
  const std::string fetch = "plugin:__QUARLE_CHANNEL__|fetch";
  auto with_id = [](std::string id) { return shell::HeaderList{{"quarle-channel-id", id}}; };

  EXPECT_EQ(run(fetch, "quarle://localhost", "main", kKey, with_id(std::to_string(*json))),
            R"(ok {"big":true})");
  EXPECT_EQ(run(fetch, "quarle://localhost", "main", kKey, with_id(std::to_string(*json))),
            R"(error "data not found")");
  EXPECT_EQ(run(fetch, "quarle://localhost", "main", kKey, with_id("x")),
            R"(error "missing channel id header")");

  // Dispatched directly because run can only read JSON replies; this call's body is JSON null
  // rather than an object.
  auto outcome = std::make_shared<std::optional<shell::Outcome>>();
  CallSite site{"main", "main", shell::AppHandle(nullptr), page, nullptr, services};
  dispatcher.dispatch(
      {fetch, 1, 2, "quarle://localhost", nlohmann::json(), with_id(std::to_string(*bytes)), kKey},
      site, [outcome](shell::Outcome o) { *outcome = std::move(o); });
  // The byte reply arrives before dispatch returns, so the outcome can be read at once.
  ASSERT_TRUE(*outcome);
  EXPECT_EQ(std::get<shell::Bytes>((*outcome)->value), (shell::Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace quarle::web
