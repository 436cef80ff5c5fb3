// Desktop notifications from a page: what reaches the desktop's notification service (a
// stand-in on the test's bus), actions reported back to listening pages, the click that brings
// the window forward, and pages that keep working when no service answers.

#include <fstream>

#include "harness/notification_server.hpp"
#include "harness/openbox.hpp"
#include "harness/xdotool.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

using nlohmann::json;

// Takes the command, its payload and WebDriver's callback from the script arguments, and resolves
// with {ok: result} or {err: error}, so a refused command comes back as a value the test can
// compare instead of failing the script.
constexpr const char* kInvoke =
    "const [cmd, payload, done] = arguments;"
    "window.__QUARLE_INTERNALS__.invoke(cmd, payload)"
    "  .then((r) => done({ok: r}), (e) => done({err: e}));";

// Makes a channel whose messages collect in window.heard, and registers it as the listener.
constexpr const char* kListen =
    "const done = arguments[0];"
    "window.heard = [];"
    "const bridge = window.__QUARLE_INTERNALS__;"
    "const id = bridge.transformCallback((m) => heard.push(m));"
    "bridge.invoke('plugin:notification|register_listener',"
    "              {event: 'actionPerformed', handler: '__CHANNEL__:' + id})"
    "  .then(() => done(id), (e) => done('failed: ' + e));";

// The outcome of a command that resolves with nothing: kInvoke turns its undefined or null result
// into {"ok": null}.
const json kOk = {{"ok", nullptr}};

// Each test starts its own NotificationServer, before drive() so that the program can find it on
// the bus, or starts none at all.
class Notifications : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    // While /healthz never answers, the start page stays loaded, so the page scripts run there and
    // current_url() keeps its value.
    host->reply("/healthz", harness::Reply::hang());  // the start page stays on screen
  }

  // Runs kInvoke with the command and payload as the script's first two arguments; WebDriver
  // appends the callback as the third.
  json invoke(const std::string& command, const json& payload = json::object()) {
    return take(session->execute_async(kInvoke, {command, payload}), "invoke");
  }
  // Only meaningful after kListen has run, because window.heard is created there.
  json heard() { return take(session->execute("return window.heard;"), "heard"); }
  // Waits for the server's n-th Notify call.
  harness::NotifyCall nth_call(std::size_t n) {
    // The EXPECT records a timeout, and the throw below then stops the test before calls[n - 1]
    // can read past the end; n counts from 1, so nth_call(2) waits for two calls and returns
    // calls[1].
    EXPECT_TRUE(eventually([&] { return server->calls().size() >= n; }, 10s));
    const auto calls = server->calls();
    if (calls.size() < n) throw std::runtime_error("no Notify call " + std::to_string(n));
    return calls[n - 1];
  }

  std::unique_ptr<harness::NotificationServer> server;
};

TEST_F(Notifications, NotifyShowsTheRequestWithTheProgramsDefaults) {
  server = take(harness::NotificationServer::start(), "server");
  drive();
  // Only a body is given, so the summary, the app name and the icon all come from the program's
  // defaults.
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", {{"body", "Image ready"}}}}), kOk);
  const auto plain = nth_call(1);
  EXPECT_EQ(plain.app_name, "quarle-cloud");
  EXPECT_EQ(plain.app_icon, "quarle-cloud");
  EXPECT_EQ(plain.summary, kProductName);
  EXPECT_EQ(plain.body, "Image ready");
  EXPECT_EQ(plain.actions, std::vector<std::string>{});  // nobody listens
  EXPECT_EQ(plain.hints, json::object());
  // Under the desktop notification protocol, a replaces_id of 0 asks for a new notification and an
  // expire_timeout of -1 leaves the timeout to the server.
  EXPECT_EQ(plain.replaces_id, 0U);
  EXPECT_EQ(plain.expire_timeout, -1);

  EXPECT_EQ(
      invoke("plugin:notification|notify",
             {{"options", {{"title", "Done"}, {"icon", "dialog-information"}, {"sound", "bell"}}}}),
      kOk);
  const auto full = nth_call(2);
  EXPECT_EQ(full.summary, "Done");
  EXPECT_EQ(full.body, "");
  EXPECT_EQ(full.app_icon, "dialog-information");
  // A "sound" option goes out as the "sound-name" hint; an "icon" option replaces the default
  // app_icon.
  EXPECT_EQ(full.hints, json({{"sound-name", "bell"}}));

  // Permission is answered as granted without asking anyone, while show and get_active are not
  // registered at all.
  const std::vector<std::pair<std::string, json>> answers = {
      {"request_permission", {{"ok", "granted"}}},
      {"is_permission_granted", {{"ok", true}}},
      {"show", {{"err", "Command show not found"}}},
      {"get_active", {{"err", "Command get_active not found"}}},
  };
  for (const auto& [command, answer] : answers) {
    EXPECT_EQ(invoke("plugin:notification|" + command), answer) << command;
  }
  // A title that is not a string is refused while the arguments are parsed, with a message that
  // names the field and the value.
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", {{"title", 5}}}})["err"],
            "invalid args `options` for command `notify`: `title`: invalid value 5, expected a "
            "string");
  // Only the two valid notify calls reached the server; the refused one and the permission
  // commands sent nothing.
  EXPECT_EQ(server->calls().size(), 2U);
}

TEST_F(Notifications, ActionsReachListenersAndAClickOnTheNotificationPresentsTheWindow) {
  // A window manager is needed for minimising and for checking whether the window is managed and
  // viewable.
  auto wm = take(harness::Openbox::start(), "openbox");
  auto x = take(harness::X11Probe::open(), "display");
  server = take(harness::NotificationServer::start(), "server");
  drive();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  // Minimising can only work once the window manager has taken the window on.
  ASSERT_TRUE(eventually([&] { return x.managed(window); }, 10s));

  EXPECT_EQ(
      invoke("plugin:notification|register_action_types",
             {{"types",
               {{{"id", "result"},
                 {"actions", {{{"id", "open"}, {"title", "Open"}, {"foreground", true}}}}}}}}),
      kOk);
  // kListen resolves with the channel's numeric id, or with a "failed: ..." string when
  // registration is refused, which the number check catches.
  const auto channel = take(session->execute_async(kListen), "listen");
  ASSERT_TRUE(channel.is_number()) << channel;
  const json request = {
      {"id", 9}, {"title", "Done"}, {"actionTypeId", "result"}, {"extra", json::object()}};
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", request}}), kOk);
  const auto shown = nth_call(1);
  // Actions go as id and label pairs: "open"/"Open" from the registered action type, then
  // "default" with an empty label, which the protocol uses for a click on the notification itself.
  EXPECT_EQ(shown.actions, (std::vector<std::string>{"open", "Open", "default", ""}));

  // With --sync, minimising waits for the window to change, and the wait for !viewable makes sure
  // the later checks start from a hidden window.
  check(harness::xdotool({"windowminimize", "--sync", std::to_string(window)}), "minimise");
  ASSERT_TRUE(eventually([&] { return !x.viewable(window); }, 5s));

  // A button: the page hears of it; the window stays where it is.
  check(server->emit_action_invoked(shown.id, "open"), "open");
  ASSERT_TRUE(eventually([&] { return heard().size() == 1; }, 10s));
  // Message index 0 is the first on the channel; the notification field echoes the request exactly
  // as the page sent it.
  EXPECT_EQ(heard()[0],
            json({{"index", 0},
                  {"message",
                   {{"actionId", "open"}, {"inputValue", nullptr}, {"notification", request}}}}));
  // A "foreground" action only reports to the page; it does not raise the window.
  EXPECT_FALSE(x.viewable(window));

  // The notification itself, with the token the desktop sends first: reported as "tap", and
  // the window comes back, carrying the token.
  check(server->emit_activation_token(shown.id, "quarle-test-activation-1"), "token");
  // The token is sent before "default", so that the window can take it when it is presented.
  check(server->emit_action_invoked(shown.id, "default"), "default");
  ASSERT_TRUE(eventually([&] { return heard().size() == 2; }, 10s));
  EXPECT_EQ(heard()[1]["message"]["actionId"], "tap");
  EXPECT_TRUE(eventually([&] { return x.viewable(window); }, 10s));
  // _NET_STARTUP_ID on the window shows whether the desktop's activation token reached the window
  // as it came back.
  const auto prop =
      take(harness::run({.argv = {"xprop", "-id", std::to_string(window), "_NET_STARTUP_ID"},
                         .env = {},
                         .working_directory = {},
                         .stdout_path = home->scratch() / "xprop.out",
                         .stderr_path = {}},
                        10s),
           "xprop");
  EXPECT_TRUE(prop.exited_with(0));
  EXPECT_NE(harness::read_file(home->scratch() / "xprop.out").find("quarle-test-activation-1"),
            std::string::npos);

  // Signals for a notification the desktop has closed no longer count; a page closes the ones
  // it names; without listeners, notifications carry no buttons.
  check(server->emit_notification_closed(shown.id, 2), "closed");
  // Close reason 2 comes first, so this action belongs to a closed notification; the heard count
  // of 3 further down shows it was dropped.
  check(server->emit_action_invoked(shown.id, "open"), "late action");
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", {{"id", 10}}}}), kOk);
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", {{"id", 11}}}}), kOk);
  // The server's ids for page ids 10 and 11, which the close requests have to name.
  const auto ten = nth_call(2);
  const auto eleven = nth_call(3);
  // A list with only page id 11 closes only that notification, the third Notify.
  EXPECT_EQ(invoke("plugin:notification|remove_active", {{"notifications", {{{"id", 11}}}}}), kOk);
  ASSERT_TRUE(eventually([&] { return server->closed().size() == 1; }, 10s));
  EXPECT_EQ(server->closed(), std::vector<std::uint32_t>{eleven.id});
  // With no list, the notifications still active are closed, which by now means only id 10.
  EXPECT_EQ(invoke("plugin:notification|remove_active"), kOk);
  ASSERT_TRUE(eventually([&] { return server->closed().size() == 2; }, 10s));
  EXPECT_EQ(server->closed()[1], ten.id);

  // Removing the listener ends its channel, which sends the page one last message that carries
  // "end".
  EXPECT_EQ(invoke("plugin:notification|remove_listener",
                   {{"event", "actionPerformed"}, {"channelId", channel}}),
            kOk);
  EXPECT_EQ(invoke("plugin:notification|notify", {{"options", {{"actionTypeId", "result"}}}}), kOk);
  // The action type still exists, but no listener is left, so the fourth call carries no buttons.
  EXPECT_EQ(nth_call(4).actions, std::vector<std::string>{});
  // The listener's channel was ended; nothing else arrived.
  const auto all = heard();
  // Three messages: the "open" action, the "tap", and the end marker at index 2; the late action
  // added nothing.
  ASSERT_EQ(all.size(), 3U) << all;
  EXPECT_EQ(all[2], json({{"end", true}, {"index", 2}}));
}

// The parameter of NoAnswer: a name for the test and whether to start a silent server.
struct Silence {
  const char* name;
  bool server;  // a server that never answers, or none at all
};

// GoogleTest uses this to print the parameter in failure messages, so only the name is shown.
void PrintTo(const Silence& s, std::ostream* out) {
  *out << s.name;
}

class NoAnswer : public Notifications, public testing::WithParamInterface<Silence> {};

TEST_P(NoAnswer, NotifySettlesAtOnceAndThePageKeepsWorking) {
  // When server is true, start(true) brings up the server that never answers, as the field comment
  // says; otherwise no notification service is on the bus.
  if (GetParam().server) server = take(harness::NotificationServer::start(true), "server");
  drive();
  // Twenty notify calls at once, then a permission check: with no reply from the desktop, each
  // must still resolve with null, and the bridge must keep answering afterwards.
  const auto result = take(session->execute_async(R"(
    const done = arguments[0];
    const bridge = window.__QUARLE_INTERNALS__;
    const calls = [];
    for (let i = 0; i < 20; i++) {
      calls.push(bridge.invoke('plugin:notification|notify', {options: {title: 'n' + i}}));
    }
    Promise.all(calls)
      .then((all) => bridge.invoke('plugin:notification|is_permission_granted')
        .then((granted) => done({all, granted})))
      .catch((e) => done({err: String(e)}));)"),
                           "notify");
  EXPECT_EQ(result, json({{"all", std::vector<json>(20, nullptr)}, {"granted", true}}));
  // A silent server still receives each of the 20 requests, although it answers none of them.
  if (server) {
    EXPECT_TRUE(eventually([&] { return server->calls().size() == 20; }, 10s));
  }
  // The page stayed where it was, without a reload or navigation.
  EXPECT_EQ(current_url(), kStartPage);
}

// The instance names come from Silence::name, giving NoAnswer tests named NoServer and
// SilentServer.
INSTANTIATE_TEST_SUITE_P(Notifications, NoAnswer,
                         testing::Values(Silence{"NoServer", false}, Silence{"SilentServer", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarle::itest
