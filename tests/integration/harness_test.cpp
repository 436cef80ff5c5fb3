// The integration harness itself: the sealed network sends the real host names to the test
// host over trusted HTTPS on port 443, the test host replies as scripted, and the program's
// web view, driven through WebDriver, reaches it by name.

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/openbox.hpp"
#include "harness/process.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"
#include "harness/webdriver.hpp"
#include "harness/x11.hpp"
#include "program_fixture.hpp"

namespace {

namespace harness = quarle::harness;
using namespace std::chrono_literals;

// Both deployment host names come from compile-time macros; the sealed network must resolve them
// to the test host, and the tests also use them to check which name a request arrived under.
constexpr const char* kCloudHost = QUARLE_CLOUD_HOST_VALUE;
constexpr const char* kReleaseHost = QUARLE_RELEASE_HOST_VALUE;
// Window title that the X11 probes look windows up by.
constexpr const char* kProductName = "Quarle Cloud";

using quarle::itest::take;

// Result of one curl run: curl's own exit status, plus the HTTP code and content type parsed from
// the --write-out line and the body read back from the output file.
struct Fetched {
  harness::ExitStatus status;
  int http_code = 0;
  std::string content_type;
  std::string body;
};

// curl as an outside client would use it: system trust store, no proxy.
Fetched fetch(const harness::TempHome& home, const std::string& url,
              std::vector<std::string> extra = {}) {
  // Every call writes the same file names in the scratch directory, so a result must be read
  // before the next fetch.
  const auto body = home.scratch() / "body";
  const auto meta = home.scratch() / "meta";
  // --noproxy "*" bypasses any proxy for every host, so the request goes to whatever the resolver
  // gives; --write-out prints "code type" to stdout, which run captures in meta; --max-time 20
  // stays well inside run's 60 s limit.
  std::vector<std::string> argv{"curl",
                                "--silent",
                                "--show-error",
                                "--noproxy",
                                "*",
                                "--max-time",
                                "20",
                                "--output",
                                body.string(),
                                "--write-out",
                                "%{http_code} %{content_type}"};
  // Extra options go after the defaults and before the URL, so a later --max-time replaces the
  // default 20.
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  // curl's exit status is kept in Fetched rather than checked here, so tests can expect failures
  // such as a timeout.
  const auto status = take(harness::run({.argv = argv,
                                         .env = home.environment(),
                                         .working_directory = {},
                                         .stdout_path = meta,
                                         .stderr_path = home.scratch() / "curl.err"},
                                        60s),
                           "curl");
  Fetched f{status, 0, {}, harness::read_file(body)};
  const std::string m = harness::read_file(meta);
  // "201 application/json" gives http_code 201 and content_type "application/json"; everything
  // after the first space, including further spaces, is the type. An empty meta gives atoi("") ==
  // 0.
  const auto space = m.find(' ');
  f.http_code = std::atoi(m.substr(0, space).c_str());
  if (space != std::string::npos) f.content_type = m.substr(space + 1);
  return f;
}

// Each of the two deployment names and both loopback spellings must reach the test host on port
// 443 with a certificate that curl accepts from the system trust store, and the host must record
// the request under the name that was used.
TEST(SealedNetwork, DeploymentHostsReachTheTestHostOverTrustedHttps) {
  auto host = take(harness::TestHost::start(), "test host");
  host->reply("/healthz", harness::Reply::text("ok\n"));
  auto home = take(harness::TempHome::create(), "home");
  ASSERT_EQ(host->port(), 443);

  for (const std::string name : {kCloudHost, kReleaseHost, "localhost", "127.0.0.1"}) {
    SCOPED_TRACE(name);
    const auto f = fetch(home, "https://" + name + "/healthz");
    EXPECT_TRUE(f.status.exited_with(0))
        << f.status.describe() << ": " << harness::read_file(home.scratch() / "curl.err");
    EXPECT_EQ(f.http_code, 200);
    EXPECT_EQ(f.body, "ok\n");
    // Waits up to 5 s for a /healthz request made under this particular name, so each name is
    // checked on its own.
    const auto request = host->wait_for_request("/healthz", 5s, name);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_TRUE(request->header("user-agent").value_or("").starts_with("curl/"));
  }
}

TEST(SealedNetwork, OnlyTestHostNamesResolve) {
  auto resolves_to = [](const std::string& name) -> std::string {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_ADDRCONFIG returns only address families that are configured on this machine.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* result = nullptr;
    // Only the first addrinfo entry is turned into text; any failure to resolve becomes
    // "unresolved".
    if (getaddrinfo(name.c_str(), "443", &hints, &result) != 0) return "unresolved";
    char text[NI_MAXHOST] = "";
    // NI_NUMERICHOST yields the address as text without a reverse lookup; result is freed only
    // afterwards, because ai_addr points into it.
    getnameinfo(result->ai_addr, result->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    freeaddrinfo(result);
    return text;
  };
  EXPECT_EQ(resolves_to(kCloudHost), "127.0.0.1");
  EXPECT_EQ(resolves_to(kReleaseHost), "127.0.0.1");
  EXPECT_EQ(resolves_to("unlisted.quarle.app"), "unresolved");
  EXPECT_EQ(resolves_to(std::string("www.") + kCloudHost), "unresolved");
}

TEST(TestHost, RepliesAsScriptedAndRecordsRequests) {
  auto host = take(harness::TestHost::start(), "test host");
  auto home = take(harness::TempHome::create(), "home");
  // A host-specific reply wins over the generic one for the same path: /which answers "release
  // host" under the release name and "any host" under the cloud name, as the cases below check.
  host->reply("/which", harness::Reply::text("any host"));
  host->reply(kReleaseHost, "/which", harness::Reply::text("release host"));
  host->reply("/created", harness::Reply::json(R"({"id":7})", 201));
  harness::Reply slow = harness::Reply::text("late");
  slow.delay = 1500ms;
  host->reply("/slow", slow);
  // hang() never answers, so only a client timeout ends that request.
  host->reply("/hang", harness::Reply::hang());
  // Files under QUARLE_DEMO_DIR are served below the /demo/ prefix; a path with no scripted reply
  // gets 404 "not found\n".
  host->serve_directory("/demo/", QUARLE_DEMO_DIR);
  const std::string cloud = std::string("https://") + kCloudHost;

  struct Case {
    std::string url;
    std::vector<std::string> extra;
    int code;  // 0: any client error
    std::string content_type;
    std::string body;  // empty: not checked
  };
  const std::vector<Case> cases = {
      {cloud + "/nowhere", {}, 404, "text/plain; charset=utf-8", "not found\n"},
      {cloud + "/which", {}, 200, "text/plain; charset=utf-8", "any host"},
      {std::string("https://") + kReleaseHost + "/which", {}, 200, "", "release host"},
      {cloud + "/created", {"--data", "x=1"}, 201, "application/json", R"({"id":7})"},
      {cloud + "/demo/", {}, 200, "text/html; charset=utf-8", ""},
      {cloud + "/demo/style.css", {}, 200, "text/css; charset=utf-8", ""},
      {cloud + "/demo/app.js", {}, 200, "text/javascript; charset=utf-8", ""},
      {cloud + "/demo/missing.png", {}, 404, "", ""},
      // Paths that climb out of a served directory are refused, however they are spelt.
      {cloud + "/demo/../../etc/hostname", {"--path-as-is"}, 0, "", ""},
      {cloud + "/demo/%2e%2e/%2e%2e/etc/hostname", {"--path-as-is"}, 0, "", ""},
      {cloud + "/demo/..%2f..%2fetc/hostname", {"--path-as-is"}, 0, "", ""},
  };
  // An HTTP error status is not a curl failure without --fail, so curl must exit 0 for every case,
  // the traversal refusals included; only a transport failure stops the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto f = fetch(home, c.url, c.extra);
    ASSERT_TRUE(f.status.exited_with(0)) << f.status.describe();
    // The traversal cases use code 0, which accepts any status from 400 to 499; --path-as-is keeps
    // curl from collapsing "..", so the host receives the raw path.
    if (c.code == 0) {
      EXPECT_TRUE(f.http_code >= 400 && f.http_code < 500) << f.http_code;
    } else {
      EXPECT_EQ(f.http_code, c.code);
    }
    if (!c.content_type.empty()) {
      EXPECT_EQ(f.content_type, c.content_type);
    }
    if (!c.body.empty()) {
      EXPECT_EQ(f.body, c.body);
    }
  }

  // The /created case's --data made curl send a POST with body x=1, recorded under the cloud name
  // it was sent to.
  const auto post = host->wait_for_request("/created", 1s);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->method, "POST");
  EXPECT_EQ(post->body, "x=1");
  EXPECT_EQ(post->host, kCloudHost);

  // A delayed reply comes no sooner than its delay; a request that is never answered times
  // the client out, and both are recorded when they arrive.
  const auto before = std::chrono::steady_clock::now();
  // The query string is recorded apart from the path, so the /slow request is found by path and
  // carries "n=1".
  EXPECT_EQ(fetch(home, cloud + "/slow?n=1").body, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - before, 1500ms);
  const auto slow_request = host->wait_for_request("/slow", 1s);
  ASSERT_TRUE(slow_request);
  EXPECT_EQ(slow_request->query, "n=1");
  // 28 is curl's timeout exit code; the --max-time 2 passed here replaces the default 20.
  EXPECT_EQ(fetch(home, cloud + "/hang", {"--max-time", "2"}).status.code, 28);
  EXPECT_TRUE(host->wait_for_request("/hang", 1s));

  // A stalled reply announces its whole length, sends the first bytes and then nothing more.
  host->reply("/stalled", harness::Reply::stalled(std::string(1 << 20, 'x'), 1000));
  const auto stalled = fetch(home, cloud + "/stalled", {"--max-time", "2"});
  EXPECT_EQ(stalled.status.code, 28);
  EXPECT_EQ(stalled.http_code, 200);
  EXPECT_EQ(stalled.body, std::string(1000, 'x'));
}

// Each test gets a fresh test host and temporary home; when a test has failed, TearDown prints
// scratch/program.err, so tests should send the program's stderr there.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    host = take(harness::TestHost::start(), "test host");
    home = std::make_unique<harness::TempHome>(take(harness::TempHome::create(), "home"));
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- program output ---\n"
                << harness::read_file(home->scratch() / "program.err") << "\n";
    }
  }

  std::unique_ptr<harness::TestHost> host;
  std::unique_ptr<harness::TempHome> home;
};

TEST_F(ProgramTest, WebViewLoadsTheCloudHostByItsRealName) {
  // Sent with every file under /demo/: scripts and styles may only come from the page's own
  // origin, so the demo page's script has to be a separate file.
  const harness::Headers policy = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
       "frame-src https:"}};
  host->serve_directory("/demo/", QUARLE_DEMO_DIR, policy);
  // A start page that probes the service before it moves on to it stays where it is, so it
  // cannot race the navigation below.
  host->reply("/healthz", harness::Reply::hang());

  // WebKit's driver takes screenshots in compositing mode only, which the program leaves off on
  // a machine without a GPU: the user's choice of the GPU path is respected.
  auto env = home->environment();
  env["GDK_GL"] = "";
  env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "0";
  auto driver = take(harness::WebDriver::start({.env = env,
                                                .stdout_path = home->scratch() / "program.out",
                                                .stderr_path = home->scratch() / "program.err"}),
                     "driver");
  auto session = take(driver->new_session(QUARLE_PROGRAM_PATH), "session");

  const std::string url = std::string("https://") + kCloudHost + "/demo/index.html";
  ASSERT_TRUE(session->navigate(url));
  // The web view must issue the request under the cloud name within 10 s, which shows it reached
  // the test host by its real name.
  const auto page = host->wait_for_request("/demo/index.html", 10s, kCloudHost);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->method, "GET");
  EXPECT_EQ(take(session->title(), "title"), "Quarle Cloud — demo");
  EXPECT_EQ(take(session->url(), "url"), url);

  // The page's own script ran under the policy: it found nothing and left a cookie.
  EXPECT_EQ(take(session->text(take(session->find("#cookie"), "find")), "text"), "none");
  const auto cookie = take(session->execute("return document.cookie;"), "execute");
  EXPECT_NE(cookie.get<std::string>().find("quarle_demo_visit="), std::string::npos);
  // The async script receives its callback as the last argument; the timer calls it with 6 * 7
  // after 10 ms, so 42 comes back only if async scripts complete.
  const auto async =
      take(session->execute_async("const done = arguments[0]; setTimeout(() => done(6 * 7), 10);"),
           "execute async");
  EXPECT_EQ(async, 42);

  // Clicks and focus reach the page; history goes back.
  ASSERT_TRUE(session->click(take(session->find("#generate"), "find")));
  EXPECT_EQ(take(session->execute("return document.querySelectorAll('.tile').length;"), "count"),
            7);
  ASSERT_TRUE(session->execute("document.getElementById('prompt').focus();"));
  EXPECT_EQ(take(session->active_element(), "active").id,
            take(session->find("#prompt"), "find").id);
  // Adding ?again makes a new history entry, so back() must return to the exact original URL.
  ASSERT_TRUE(session->navigate(url + "?again"));
  ASSERT_TRUE(session->back());
  EXPECT_EQ(take(session->url(), "url"), url);

  const auto png = take(session->screenshot(), "screenshot");
  // The size check guards the four-byte read below, which compares the start of the PNG signature.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 4), "\x89PNG");

  // The window as the X server sees it agrees with the driver.
  auto x = take(harness::X11Probe::open(), "display");
  const auto window = take(x.wait_for_window(kProductName, 10s), "window");
  const auto geometry = take(x.geometry(window), "geometry");
  const auto rect = take(session->window_rect(), "window rect");
  EXPECT_EQ(geometry.width, rect.width);
  EXPECT_EQ(geometry.height, rect.height);
  // Empty x and y leave the position unchanged; the new width must also show in the X server's
  // geometry.
  const auto resized = take(session->set_window_rect({}, {}, 1000, 700), "resize");
  EXPECT_EQ(resized.width, 1000);
  EXPECT_EQ(take(x.geometry(window), "geometry").width, 1000);

  // Ending the session closes the web view, and with it the program.
  ASSERT_TRUE(session->close());
  // Polls every 50 ms for at most 10 s until the window is gone.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       x.find_window(kProductName) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(x.find_window(kProductName));
}

// Without the automation variable the program runs on its own under Openbox; a window manager
// close request must end it with exit status 0 within 20 s.
TEST_F(ProgramTest, WindowManagerCloseEndsTheProgram) {
  auto wm = take(harness::Openbox::start(), "openbox");
  auto x = take(harness::X11Probe::open(), "display");
  auto env = home->environment();
  // nullopt removes the variable from the program's environment.
  env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;
  auto program = take(harness::Process::spawn({.argv = {QUARLE_PROGRAM_PATH},
                                               .env = env,
                                               .working_directory = home->home(),
                                               .stdout_path = home->scratch() / "program.out",
                                               .stderr_path = home->scratch() / "program.err"}),
                      "program");

  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  // Polls every 50 ms, for at most 10 s, until the window manager has taken the window on, and
  // only then sends the close.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !x.managed(window) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(x.managed(window));
  const auto min = take(x.min_size(window), "size hints");
  EXPECT_TRUE(min.has_value());
  // A 16 by 16 region gives 256 pixels.
  const auto pixels = take(x.pixels(window, harness::XGeometry{0, 0, 16, 16}), "pixels");
  EXPECT_EQ(pixels.pixels.size(), 256u);

  ASSERT_TRUE(x.close(window));
  // wait_for gives no status if the program is still running after 20 s.
  const auto status = program.wait_for(20s);
  ASSERT_TRUE(status) << "the program is still running";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

TEST_F(ProgramTest, TheWindowWatcherWaitsForTheStartPageToSettle) {
  // The start page says "Connecting…" for 3 s, then hands over to the demo page.
  host->serve_directory("/", QUARLE_DEMO_DIR);
  // /healthz answers 200 only after 3 s, so the start page stays in its waiting state that long
  // before it hands over.
  harness::Reply slow = harness::Reply::with_status(200);
  slow.delay = 3s;
  host->reply("/healthz", slow);
  auto env = home->environment();
  env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;
  auto program = take(harness::Process::spawn({.argv = {QUARLE_PROGRAM_PATH},
                                               .env = env,
                                               .working_directory = home->home(),
                                               .stdout_path = home->scratch() / "program.out",
                                               .stderr_path = home->scratch() / "program.err"}),
                      "program");

  // What the run script waits for: the retry button in either palette, or a page of many
  // colours.
  const auto out = home->scratch() / "watch.out";
  // The run limit of 90 s is longer than the watcher's own 60 s timeout, so the watcher reports
  // its own failure first; it writes the chosen window id to watch.out.
  const auto status = take(harness::run({.argv = {QUARLE_WINDOW_WATCH_PATH, "--timeout", "60",
                                                  "--while-running", std::to_string(program.pid()),
                                                  kProductName, "3ecf8e/60", "0d7d58/60", "mixed"},
                                         .env = {},
                                         .working_directory = {},
                                         .stdout_path = out,
                                         .stderr_path = home->scratch() / "watch.err"},
                                        90s),
                           "watcher");
  ASSERT_TRUE(status.exited_with(0)) << status.describe();

  // It settled on the hosted page, not on the start page before it.
  EXPECT_TRUE(host->wait_for_request("/app.js", 0ms, kCloudHost));
  auto x = take(harness::X11Probe::open(), "display");
  // The window id in watch.out is hexadecimal text, hence base 16.
  const auto window = std::stoul(harness::read_file(out), nullptr, 16);
  const auto pixels = take(x.pixels(window), "pixels");
  EXPECT_GE(std::ranges::count(pixels.pixels, harness::Rgb{0x17, 0x22, 0x1e}), 1000);
}

}  // namespace
