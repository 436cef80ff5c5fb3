// The page API in the release program: the API global's namespaces and the refusal of every
// command that pages are not granted, and the plug-in page scripts as a user meets them (links,
// alert and confirm, notifications, drag regions). A test build of the page side (page_probe)
// shows which calls those scripts make at the bridge.

#include <functional>
#include <sstream>
#include <tuple>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

using nlohmann::json;

// WebDriver's key values for the modifier keys.
constexpr const char* kAlt = "\xEE\x80\x8A";      // U+E00A
// Goes into the keys of press_actions like kAlt, so that the key is held around the press.
constexpr const char* kControl = "\xEE\x80\x89";  // U+E009

// Input sources for `presses` presses of the first button on `element` (at `dx` from its
// middle, then moved by `drag`), with `keys` held throughout.
json press_actions(const harness::Element& element, int presses,
                   const std::vector<std::string>& keys = {}, int dx = 0, int drag = 0) {
  // Both sources advance one action per tick, so each keyDown gets a pause on the pointer to line
  // up; with one key and one press, the pointer has pause, move, down and up, and the keyboard has
  // keyDown and three pauses, with keyUp only after the release.
  json pointer = json::array();
  json keyboard = json::array();
  for (const auto& key : keys) {
    keyboard.push_back({{"type", "keyDown"}, {"value", key}});
    pointer.push_back({{"type", "pause"}, {"duration", 0}});
  }
  // An element origin measures from the element's middle, so dx = -250 presses 250 pixels left of
  // centre.
  pointer.push_back({{"type", "pointerMove"},
                     {"origin", harness::Session::element_reference(element)},
                     {"x", dx},
                     {"y", 0}});
  for (int i = 0; i < presses; ++i) {
    pointer.push_back({{"type", "pointerDown"}, {"button", 0}});
    // A pointer-relative move while the button is down drags by `drag` pixels over 100 ms before
    // the release.
    if (drag != 0) {
      pointer.push_back({{"type", "pointerMove"},
                         {"origin", "pointer"},
                         {"x", drag},
                         {"y", 0},
                         {"duration", 100}});
    }
    pointer.push_back({{"type", "pointerUp"}, {"button", 0}});
  }
  while (keyboard.size() < pointer.size()) keyboard.push_back({{"type", "pause"}, {"duration", 0}});
  for (const auto& key : keys) keyboard.push_back({{"type", "keyUp"}, {"value", key}});
  json sources = json::array({{{"type", "pointer"},
                               {"id", "mouse"},
                               {"parameters", {{"pointerType", "mouse"}}},
                               {"actions", pointer}}});
  // The keyboard source is only sent when keys are held.
  if (!keys.empty())
    sources.push_back({{"type", "key"}, {"id", "keyboard"}, {"actions", keyboard}});
  return sources;
}

// Adds helpers for running page code against window.__QUARLE__ and for sending real pointer input
// through WebDriver.
class PageApi : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    host->reply("/healthz", harness::Reply::hang());  // the start page stays on screen
    host->reply("/page.html", harness::Reply::html("<!doctype html><title>hosted</title>"));
  }

  void open(const std::string& path) { check(session->navigate(kServiceRoot + path), "navigate"); }
  // Runs `body` (the body of an async function that may use `api`) and returns its value.
  json run(const std::string& body, json args = json::array()) {
    // The callback is the last argument whatever `args` holds; a rejection comes back as {thrown:
    // message}, not as a script error.
    return take(
        session->execute_async("const done = arguments[arguments.length - 1];"
                               "const api = window.__QUARLE__;"
                               "(async () => {" +
                                   body + "})().then(done, (e) => done({thrown: String(e)}));",
                               std::move(args)),
        "page");
  }
  void press(const std::string& css, int presses, const std::vector<std::string>& keys = {},
             int dx = 0, int drag = 0) {
    // The press goes to the element that is found first, at the place press_actions works out for
    // it.
    const auto element = take(session->find(css), "find");
    check(session->perform_actions(press_actions(element, presses, keys, dx, drag)), "actions");
  }
};

TEST_F(PageApi, TheGlobalHasFrozenNamespacesAndFixedPluginObjects) {
  drive();
  open("page.html");
  // Lists the namespace names, any that are not frozen, the count of writable or configurable
  // properties, the global's descriptor, and whether an overwrite took effect, along with a few
  // constants from the plug-ins.
  const auto result = run(R"(
    const names = Object.keys(api);
    const described = names.map((n) => Object.getOwnPropertyDescriptor(api, n));
    const global = Object.getOwnPropertyDescriptor(window, '__QUARLE__');
    return {
      names,
      frozen: names.filter((n) => !Object.isFrozen(api[n])),
      writable: described.filter((d) => d.writable || d.configurable).length,
      global: [global.writable, global.configurable],
      replaced: Reflect.set(api, 'dialog', {}) || Reflect.set(api.core, 'invoke', () => {}),
      host: api.core.isQuarle(),
      hook: api.core.SERIALIZE_TO_IPC_FN,
      flags: [api.windowState.StateFlags.SIZE, api.windowState.StateFlags[1]],
      resize: api.event.EventName.WINDOW_RESIZED,
      path: [window.__QUARLE_INTERNALS__.plugins.path.sep, api.path.delimiter()],
      eventSupport: Object.keys(window.__QUARLE_EVENT_PLUGIN_INTERNALS__),
      channel: JSON.stringify({c: new api.core.Channel()}).startsWith('{"c":"__CHANNEL__:'),
    };)");
  // Eighteen namespaces in this order; Reflect.set returns false on both the global object and the
  // frozen core, so nothing could be replaced.
  EXPECT_EQ(result, json::parse(R"({
    "names": ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
              "webviewWindow", "window", "dialog", "fs", "notification", "opener", "updater",
              "windowState"],
    "frozen": [], "writable": 0, "global": [false, false], "replaced": false,
    "host": true, "hook": "__QUARLE_TO_IPC_KEY__", "flags": [1, "SIZE"],
    "resize": "quarle://resize", "path": ["/", ":"], "eventSupport": ["unregisterListener"],
    "channel": true})"));
}

// A sample of the functions whose commands no page is granted, from every namespace that has
// them: each issues its command and meets the refusal. From the start page and a hosted page.
TEST_F(PageApi, FunctionsOfRefusedCommandsMeetTheRefusal) {
  // Each entry pairs a call with the command its refusal has to name; event.listen and event.once
  // issue the same command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"api.app.getName()", "plugin:app|name"},
      {"api.app.getQuarleVersion()", "plugin:app|quarle_version"},
      {"new api.core.Resource(3).close()", "plugin:resources|close"},
      {"api.core.checkPermissions('opener')", "plugin:opener|check_permissions"},
      {"api.event.listen('saved', () => {})", "plugin:event|listen"},
      {"api.event.once('saved', () => {})", "plugin:event|listen"},
      {"api.event.emit('saved', {n: 1})", "plugin:event|emit"},
      {"api.event.emitTo('main', 'saved')", "plugin:event|emit_to"},
      {"api.image.Image.fromPath('/tmp/a.png')", "plugin:image|from_path"},
      {"api.menu.Menu.new()", "plugin:menu|new"},
      {"api.path.join('a', 'b')", "plugin:path|join"},
      {"api.path.downloadDir()", "plugin:path|resolve_directory"},
      {"api.tray.TrayIcon.new({tooltip: 'x'})", "plugin:tray|new"},
      {"api.webview.getCurrentWebview().setZoom(2)", "plugin:webview|set_webview_zoom"},
      {"api.webview.getAllWebviews()", "plugin:webview|get_all_webviews"},
      {"api.webviewWindow.getCurrentWebviewWindow().size()", "plugin:webview|webview_size"},
      {"api.window.getCurrentWindow().setTitle('x')", "plugin:window|set_title"},
      {"api.window.getCurrentWindow().innerSize()", "plugin:window|inner_size"},
      {"api.window.getCurrentWindow().setSize(new api.dpi.LogicalSize(9, 9))",
       "plugin:window|set_size"},
      {"api.window.getCurrentWindow().startDragging()", "plugin:window|start_dragging"},
      {"api.window.getAllWindows()", "plugin:window|get_all_windows"},
      {"api.dialog.message('hi')", "plugin:dialog|message"},
      {"api.dialog.ask('sure?')", "plugin:dialog|message"},
      {"api.fs.readFile('/etc/hostname')", "plugin:fs|read_file"},
      {"api.fs.mkdir('/tmp/x')", "plugin:fs|mkdir"},
      {"api.opener.revealItemInDir('/tmp')", "plugin:opener|reveal_item_in_dir"},
      {"api.updater.check()", "plugin:updater|check"},
      {"api.windowState.filename()", "plugin:window-state|filename"},
      {"api.windowState.restoreStateCurrent()", "plugin:window-state|restore_state"},
      {"api.windowState.saveWindowState(api.windowState.StateFlags.ALL)",
       "plugin:window-state|save_window_state"},
  };
  // The calls are compiled into the script: the start page's policy allows no eval.
  std::string calls;
  // A refused command rejects with a plain string, which the script pushes unchanged.
  json expected = json::array();
  for (const auto& [call, command] : cases) {
    // Each call sits in an arrow function in an array literal, so it is made inside the try only
    // when its turn comes, and a synchronous throw is caught as well.
    calls += "() => " + call + ",\n";
    expected.push_back("Command " + command + " not allowed by ACL");
  }
  drive();
  // The start page goes first; the hosted page is opened only in the second round.
  for (const bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "hosted page" : "start page");
    if (hosted) open("page.html");
    const auto errors =
        run("const outcomes = [];"
            "for (const call of [" +
            calls +
            "]) {"
            "  try {"
            "    outcomes.push({resolved: await call()});"
            "  } catch (e) {"
            "    outcomes.push(e);"
            "  }"
            "}"
            "return outcomes;");
    // A wrong count shows the whole array, and the ASSERT keeps cases[i] and errors[i] in step.
    ASSERT_EQ(errors.size(), cases.size()) << errors;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(errors[i], expected[i]) << cases[i].first;
    }
  }
}

TEST_F(PageApi, EventNamesAreCheckedAndAlertAndConfirmGoToTheRefusedMessageDialog) {
  drive();
  open("page.html");
  // confirm is called before anything is awaited, and its result is only awaited at the end.
  const auto result = run(R"(
    const outcome = (p) => p.then((ok) => ({ok}), (err) => ({err: String(err)}));
    const confirmed = window.confirm('Delete the picture?');
    return {
      badName: await outcome(api.event.listen('saved picture', () => {})),
      alert: window.alert('Saved') === undefined,
      confirmIsPromise: confirmed instanceof Promise,
      confirm: await outcome(confirmed),
    };)");
  // The event name with a space is refused by a check in the page before any command is sent;
  // confirm returns a Promise that rejects with the dialog refusal, while alert returns undefined.
  EXPECT_EQ(result, json::parse(R"({
    "badName": {"err": "Error: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
    "alert": true, "confirmIsPromise": true,
    "confirm": {"err": "Command plugin:dialog|message not allowed by ACL"}})"));
}

// Links that would open a new window go to the desktop; the rest stay with the web view (whose
// navigation policy hands web and mail links that leave to the desktop as well).
TEST_F(PageApi, LinkClicksThatOpenANewWindowGoToTheDesktop) {
  // The listener sits on the window, so for each click it records whether the default was already
  // prevented by then; index i belongs to the i-th click.
  host->reply(
      "/links.html",
      harness::Reply::html(
          "<!doctype html><title>links</title><style>a{display:block;padding:8px}</style>"
          "<a id=blank target=_blank href='https://example.org/blank'>blank</a>"
          "<a id=mail href='mailto:support@example.org'>mail</a>"
          "<a id=data target=_blank href='data:text/plain,hi'>data</a>"
          "<script>window.prevented = [];"
          "addEventListener('click', (e) => prevented.push(e.defaultPrevented));</script>"));
  drive();
  open("links.html");
  // Whether the opener service on this build answers open_url (it refuses a file: URL).
  const bool opener = run("try { await window.__QUARLE_INTERNALS__.invoke('plugin:opener|open_url',"
                          "{url: 'file:///etc/hostname'}); } catch (e) { return e; }") !=
                      "Command open_url not found";
  // Each click: whether the page script took it (its default prevented), and what the desktop
  // is then asked to open: by the opener service, or by the navigation policy for what the view
  // kept (an Alt-click on a "_blank" link becomes a new-window request).
  struct Case {
    const char* css;
    std::vector<std::string> keys;
    bool taken;
    const char* launched;
  };
  // Plain "_blank" and Ctrl-click on mail are taken by the page script; Alt on "_blank" and a
  // plain mail link are left to the view; the data: link opens nothing.
  const std::vector<Case> cases = {
      {"#blank", {}, true, "https://example.org/blank"},
      {"#blank", {kAlt}, false, "https://example.org/blank"},
      {"#mail", {kControl}, true, "mailto:support@example.org"},
      {"#mail", {}, false, "mailto:support@example.org"},
      {"#data", {}, false, nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.css) + " with " + std::to_string(c.keys.size()) + " keys");
    // Later lookups start at this offset, so only launches from this click count.
    const std::size_t before = launched().size();
    press(c.css, 1, c.keys);
    settle();
    EXPECT_EQ(current_url(), kServiceRoot + "links.html");
    const auto prevented = run("return window.prevented;");
    // One more entry per click proves that the press reached the page.
    ASSERT_EQ(prevented.size(), i + 1) << prevented;
    EXPECT_EQ(prevented[i], c.taken);
    // A launch is expected when there is a target and someone hands it on: the opener service if
    // it answers, or the navigation policy when the script left the click alone.
    if (c.launched != nullptr && (opener || !c.taken)) {
      EXPECT_TRUE(
          eventually([&] { return launched().find(c.launched, before) != std::string::npos; }, 10s))
          << launched();
    } else {
      settle();
      EXPECT_EQ(launched().size(), before) << launched();
    }
  }
  // The skip comes after every case has run, so the checks on the view's own handling still count.
  if (!opener) GTEST_SKIP() << "the opener service does not answer yet: its launches not checked";
}

TEST_F(PageApi, APressOnADeepDragRegionSelectsNoTextAndMovesNothing) {
  host->reply("/drag.html",
              harness::Reply::html(
                  "<!doctype html><title>drag</title>"
                  "<style>p{font:20px sans-serif;margin:20px;width:600px}</style>"
                  "<div data-quarle-drag-region=deep><p id=deep>Quarle Cloud makes images on fast "
                  "cloud GPUs</p></div>"
                  "<p id=plain>Quarle Cloud makes images on fast cloud GPUs</p>"));
  drive();
  open("drag.html");
  // The window's place and size before the presses, so the last check can tell whether the window
  // moved or resized.
  const auto before = take(session->window_rect(), "rect");
  const auto selected = [&] { return run("return String(getSelection());").get<std::string>(); };
  // The same drag and double press over plain text selects it.
  press("#plain", 1, {}, -250, 300);
  EXPECT_NE(selected(), "");
  run("getSelection().removeAllRanges();");
  // The same gesture inside the deep region selects nothing.
  press("#deep", 1, {}, -250, 300);
  EXPECT_EQ(selected(), "");
  // A double press would select a word in plain text; here it selects none, and its maximise
  // request does not change the window either.
  press("#deep", 2);
  EXPECT_EQ(selected(), "");
  const auto after = take(session->window_rect(), "rect");
  EXPECT_EQ(std::tie(after.x, after.y, after.width, after.height),
            std::tie(before.x, before.y, before.width, before.height));
}

// The calls that the page scripts make, seen at the bridge of the test build.
class PageScriptCalls : public PageApi {
 protected:
  // Runs the page_probe build with automation turned on; its stdout goes to program.out, where
  // calls that reach the bridge show up as "call <command> <args>" lines.
  void drive_probe(const std::string& url) {
    auto env = program_env();
    env["QUARLE_WEBVIEW_AUTOMATION"] = "true";
    driver = take(harness::WebDriver::start({.env = env,
                                             .stdout_path = home->scratch() / "program.out",
                                             .stderr_path = home->scratch() / "program.err"}),
                  "driver");
    session = take(driver->new_session(QUARLE_PAGE_PROBE_PATH, {url}), "session");
  }
  // The calls that reached the bridge since the last mark, up to a new mark.
  std::vector<std::string> calls_since_mark() {
    // Each mark has a new number, so the log slice between two marks is unambiguous.
    const std::string mark = "mark:" + std::to_string(++marks_);
    // The mark command is only there to be logged; its rejection is ignored.
    run("window.__QUARLE_INTERNALS__.invoke(arguments[0]).catch(() => {});", json::array({mark}));
    std::string out;
    // Once the mark has been logged, the calls made before it have been logged as well.
    EXPECT_TRUE(eventually([&] {
      out = harness::read_file(home->scratch() / "program.out");
      return out.find("call " + mark + " ") != std::string::npos;
    }));
    std::vector<std::string> calls;
    // Starts at the previous mark; on the first call "mark:0" never exists, so the whole log is
    // read. After marks 1 and 2, only the lines between them are returned.
    const auto from = out.find("call mark:" + std::to_string(marks_ - 1) + " ");
    std::istringstream lines(out.substr(from == std::string::npos ? 0 : from));
    for (std::string line; std::getline(lines, line);) {
      // Lines for marks are left out, so only the page scripts' own calls are compared.
      if (line.starts_with("call ") && !line.starts_with("call mark:")) calls.push_back(line);
    }
    return calls;
  }

  int marks_ = 0;
};

TEST_F(PageScriptCalls, EachScriptCallsItsCommandWithItsArguments) {
  host->reply(
      "/scripts.html",
      harness::Reply::html(
          "<!doctype html><title>scripts</title>"
          "<style>p,button,a,div{display:block;font:20px sans-serif;margin:10px}</style>"
          "<div data-quarle-drag-region=deep><p id=deep>deep</p><button id=button>b</button>"
          "<div data-quarle-drag-region=false><p id=off>off</p></div></div>"
          "<div data-quarle-drag-region><p id=child>child</p></div>"
          "<div id=flat data-quarle-drag-region=true style='height:30px'></div>"
          "<a id=blank target=_blank href='https://example.org/blank?q=1'>blank</a>"
          "<a id=mail href='mailto:support@example.org'>mail</a>"));
  drive_probe(kServiceRoot + "scripts.html");
  // Sets the first mark and drops whatever the page load called.
  calls_since_mark();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> calls;
  };
  // Both helpers return closures, so that each case acts only when the loop reaches it.
  const auto script = [&](const char* body) { return [this, body] { run(body); }; };
  const auto presses = [&](const char* css, int n, std::vector<std::string> keys = {}) {
    return [this, css, n, keys] { press(css, n, keys); };
  };
  // A press in a deep region drags, but not on a button inside it, under a "false" region, or on a
  // child of a flat region; a double press adds internal_toggle_maximize after the drag.
  const std::vector<Case> cases = {
      {"new Notification",
       script("new Notification('Done');"),
       {R"(call plugin:notification|notify {"options":{"title":"Done"}})"}},
      {"alert", script("alert('Saved');"), {R"(call plugin:dialog|message {"message":"Saved"})"}},
      {"confirm",
       script("confirm('Sure?').catch(() => {});"),
       {R"(call plugin:dialog|message {"message":"Sure?","buttons":"OkCancel"})"}},
      {"_blank link",
       presses("#blank", 1),
       {R"(call plugin:opener|open_url {"url":"https://example.org/blank?q=1"})"}},
      {"Ctrl-click on a mail link",
       presses("#mail", 1, {kControl}),
       {R"(call plugin:opener|open_url {"url":"mailto:support@example.org"})"}},
      {"press in a deep region", presses("#deep", 1), {"call plugin:window|start_dragging {}"}},
      // (Elsewhere first: a press at the same place soon after would count as the second.)
      {"press on a button in a region", presses("#button", 1), {}},
      {"double press in a deep region",
       presses("#deep", 2),
       {"call plugin:window|start_dragging {}", "call plugin:window|internal_toggle_maximize {}"}},
      {"press under a \"false\" region", presses("#off", 1), {}},
      {"press on a child of a flat region", presses("#child", 1), {}},
      {"press on a flat region", presses("#flat", 1), {"call plugin:window|start_dragging {}"}},
  };
  // Each case acts and then marks, so that its calls are compared on their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(calls_since_mark(), c.calls);
  }
}

}  // namespace
}  // namespace quarle::itest
