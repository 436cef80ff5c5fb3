// The start page in the real program: served from the app scheme, it probes the cloud host and
// hands the window over, or says the service cannot be reached and offers a retry.

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

constexpr const char* kOffline = "Cannot reach Quarle Cloud. Check your internet connection.";
constexpr const char* kConnecting = "Connecting\u2026";

class StartPage : public ProgramFixture {
 protected:
  std::string status_line() {
    return page_text("return document.getElementById('msg').textContent;");
  }
  bool offline_with_focused_retry() {
    return current_url() == kStartPage && status_line() == kOffline &&
           page_text(
               "const b = document.getElementById('retry');"
               "return String(!b.hidden && document.activeElement === b);") == "true";
  }
  // The demo of the hosted application stands in for the service.
  void serve_service() { host->serve_directory("/", QUARLE_DEMO_DIR); }
};

class ProbeAnswer : public StartPage, public testing::WithParamInterface<int> {};

TEST_P(ProbeAnswer, AnyAnswerHandsTheWindowToTheServiceRoot) {
  start_host();
  serve_service();
  host->reply("/healthz", harness::Reply::with_status(GetParam()));
  drive();

  ASSERT_TRUE(eventually([&] { return current_url() == kServiceRoot; })) << current_url();
  EXPECT_EQ(take(session->title(), "title"), "Quarle Cloud \u2014 demo");
  const auto probe = host->wait_for_request("/healthz", 1s, kCloudHost);
  const auto root = host->wait_for_request("/", 1s, kCloudHost);
  ASSERT_TRUE(probe && root);
  EXPECT_EQ(probe->method, "GET");
  EXPECT_LE(probe->time, root->time);

  // The start page replaced itself: going back does not return to it. Were it to, it would stay
  // there now that the probe no longer answers, and the marked document would be gone.
  EXPECT_EQ(page_text("return String(history.length);"), "1");
  host->reply("/healthz", harness::Reply::hang());
  take(session->execute("window.handedOver = true; return 1;"), "mark");
  check(session->back(), "back");
  settle();
  EXPECT_EQ(current_url(), kServiceRoot);
  EXPECT_EQ(page_text("return String(window.handedOver === true);"), "true");
}

INSTANTIATE_TEST_SUITE_P(Status, ProbeAnswer, testing::Values(200, 503, 500, 404));

TEST_F(StartPage, IsServedWithItsTextsAndPolicy) {
  start_host();
  host->reply("/healthz", harness::Reply::hang());
  drive();
  ASSERT_EQ(current_url(), kStartPage);
  EXPECT_EQ(take(session->title(), "title"), "Quarle Cloud");
  EXPECT_EQ(page_text("return document.querySelector('h1').textContent;"), "Quarle Cloud");
  EXPECT_EQ(status_line(), kConnecting);
  EXPECT_EQ(page_text("return String(document.getElementById('retry').hidden);"), "true");
  // Script, style and the mark all loaded from the app scheme.
  EXPECT_EQ(page_text("return getComputedStyle(document.querySelector('button')).borderRadius;"),
            "12px");
  EXPECT_EQ(page_text("const i = document.querySelector('img');"
                      "return String(i.complete && i.naturalWidth > 0);"),
            "true");

  // The policy admits connections to the cloud host only.
  const auto blocked =
      take(session->execute_async("const done = arguments[0];"
                                  "fetch('https://example.org/leak').then(() => done('sent'),"
                                  " () => done('blocked'));"),
           "fetch");
  EXPECT_EQ(blocked, "blocked");
  const auto allowed =
      take(session->execute_async("const done = arguments[0];"
                                  "fetch('" +
                                  kServiceRoot +
                                  "ping', {mode: 'no-cors'}).then(() => done('sent'),"
                                  " () => done('blocked'));"),
           "fetch");
  EXPECT_EQ(allowed, "sent");
  EXPECT_TRUE(host->wait_for_request("/ping", 5s, kCloudHost));
  // Had the blocked request gone out, the host would have recorded it before the fetch failed.
  for (const auto& request : host->requests()) EXPECT_NE(request.path, "/leak");
}

TEST_F(StartPage, WithoutTheServiceSaysSoAndRetriesOnRequest) {
  // Nothing listens on the cloud host yet: the probe fails at once.
  drive();
  ASSERT_TRUE(eventually([&] { return offline_with_focused_retry(); }, 15s)) << status_line();

  // The service comes up; "Try again" starts a fresh attempt that reaches it.
  start_host();
  serve_service();
  harness::Reply slow = harness::Reply::with_status(200);
  slow.delay = 1500ms;
  host->reply("/healthz", slow);
  check(session->click(take(session->find("#retry"), "find")), "click");
  EXPECT_EQ(status_line(), kConnecting);
  EXPECT_EQ(page_text("return String(document.getElementById('retry').hidden);"), "true");
  ASSERT_TRUE(eventually([&] { return current_url() == kServiceRoot; })) << current_url();
  EXPECT_TRUE(host->wait_for_request("/healthz", 1s));
}

TEST_F(StartPage, AProbeThatNeverAnswersFailsAfterTwelveSecondsAndALateAnswerIsIgnored) {
  start_host();
  serve_service();
  harness::Reply late = harness::Reply::with_status(200);
  late.delay = 15s;
  host->reply("/healthz", late);
  drive();
  ASSERT_TRUE(host->wait_for_request("/healthz", 10s));
  const auto asked = std::chrono::steady_clock::now();

  // Still waiting well before the time-out ...
  std::this_thread::sleep_for(9s);
  EXPECT_EQ(status_line(), kConnecting);
  // ... and offline once it has passed.
  ASSERT_TRUE(eventually([&] { return offline_with_focused_retry(); }, 8s)) << status_line();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 10s);

  // The answer arrives at 15 s. Once the page has it (its timing entry exists, so the probe's
  // handlers have run) and whatever they started is over, the page is where it was.
  const std::string answered = "return String(location.href !== '" + std::string(kStartPage) +
                               "' || performance.getEntriesByName('" + kServiceRoot +
                               "healthz').length > 0);";
  ASSERT_TRUE(eventually([&] { return page_text(answered) == "true"; }, 15s));
  settle();
  EXPECT_TRUE(offline_with_focused_retry());
  for (const auto& request : host->requests()) EXPECT_NE(request.path, "/");
}

TEST_F(StartPage, TheOnlineEventStartsANewAttempt) {
  drive();
  ASSERT_TRUE(eventually([&] { return offline_with_focused_retry(); }, 15s));
  start_host();
  serve_service();
  host->reply("/healthz", harness::Reply::with_status(204));
  take(session->execute("window.dispatchEvent(new Event('online'));"), "online");
  ASSERT_TRUE(eventually([&] { return current_url() == kServiceRoot; })) << current_url();
}

}  // namespace
}  // namespace quarle::itest
