// What the hosted application stores in the web view (cookies, local storage) is still there
// after the user closes the program and starts it again.

#include <signal.h>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

using WebData = ProgramFixture;

// The hosted page stores what it was given in the query, reports what it finds on load, and
// tells the host when it is done.
constexpr const char* kPageScript = R"(
const found = (localStorage.getItem('recent') || 'none') + '|' + document.cookie;
localStorage.setItem('recent', 'lighthouse');
document.cookie = 'theme=dark; Max-Age=86400; Path=/; Secure';
fetch('/report?found=' + encodeURIComponent(found));
)";

TEST_F(WebData, CookiesAndLocalStorageSurviveARestart) {
  start_host();
  host->reply("/healthz", harness::Reply::with_status(200));
  host->reply("/app.js", harness::Reply{200, {{"Content-Type", "text/javascript"}}, kPageScript});
  host->reply("/report", harness::Reply::with_status(204));
  host->handle("/", [](const harness::RecordedRequest& request) {
    auto reply = harness::Reply::html(
        "<!doctype html><title>signed in</title><script src=/app.js></script>");
    if (!request.header("cookie")) {
      reply.headers.emplace_back("Set-Cookie",
                                 "sid=s3cr3t; Max-Age=86400; Path=/; Secure; HttpOnly");
    }
    return reply;
  });
  auto x = take(harness::X11Probe::open(), "display");

  // First run: the page stores its data; the user closes the window.
  {
    auto program = start_program();
    const auto first = host->wait_for_request("/report", 30s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->query, "found=none%7C");
    check(x.close(take(x.wait_for_window(kProductName, 10s), "window")), "close");
    const auto status = program.wait_for(20s);
    ASSERT_TRUE(status && status->exited_with(0));
    // The web view's helper processes finish writing before they end.
    ASSERT_TRUE(eventually([&] { return ::kill(-program.pid(), 0) != 0; }, 20s));
  }
  const std::string cookies =
      harness::read_file(home->data_home() / "com.tessilar.quarle.cloud" / "cookies");
  EXPECT_NE(cookies.find("sid\ts3cr3t"), std::string::npos) << cookies;
  EXPECT_NE(cookies.find("theme\tdark"), std::string::npos) << cookies;

  // Second run: the server gets its cookie back and the page finds what it stored.
  host->clear_requests();
  auto program = start_program();
  const auto second = host->wait_for_request("/report", 30s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->query, "found=lighthouse%7Ctheme%3Ddark");
  const auto root = host->wait_for_request("/", 1s, kCloudHost);
  ASSERT_TRUE(root);
  EXPECT_NE(root->header("cookie").value_or("").find("sid=s3cr3t"), std::string::npos);
}

}  // namespace
}  // namespace quarle::itest
