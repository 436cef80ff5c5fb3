// Where the main window may go: its own pages and the cloud host load; web and mail links that
// leave are handed to the desktop's launcher; everything else opens nothing.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

class Navigation : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    host->reply("/healthz", harness::Reply::hang());  // the start page stays out of the way
    host->reply("/links.html",
                harness::Reply::html(
                    "<!doctype html><title>links</title>"
                    "<a id=ext href='https://example.org/away?q=1#f'>ext</a>"
                    "<a id=blank target=_blank href='https://example.com/gallery'>blank</a>"
                    "<a id=plain href='http://" +
                    std::string(kCloudHost) +
                    "/plain'>plain</a>"
                    "<a id=mail href='mailto:support@example.org?subject=Hi'>mail</a>"
                    "<a id=tel href='tel:+15555550100'>tel</a>"
                    "<a id=file href='file:///etc/hostname'>file</a>"
                    "<a id=same href='/other.html?x=1'>same</a>"));
    host->reply("/other.html", harness::Reply::html("<!doctype html><title>other</title>"));
    drive();
    check(session->navigate(links_), "navigate");
  }

  void click(const char* css) { check(session->click(take(session->find(css), "find")), css); }
  bool launched_line(const std::string& target) {
    return ("\n" + launched()).find("\n" + target + "\n") != std::string::npos;
  }
  std::size_t launched_lines() {
    const auto text = launched();
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
  }
  // Replaces the launcher stand-in `name`: it records "name target", then runs `body`.
  void stand_in(const std::string& name, const std::string& body) {
    const auto script = home->scratch() / "bin" / name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s %s\\n' '" << name << "' \"$*\" >> '"
                          << (home->scratch() / "launched").string() << "'\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
  }

  const std::string links_ = kServiceRoot + "links.html";
};

TEST_F(Navigation, WebAndMailLinksThatLeaveOpenWithTheDesktopAndTheWindowStays) {
  for (const auto& [css, target] : std::vector<std::pair<std::string, std::string>>{
           // (A click on a "_blank" link is the opener page script's: see page_api_test.)
           {"#ext", "https://example.org/away?q=1#f"},
           {"#plain", std::string("http://") + kCloudHost + "/plain"},
           {"#mail", "mailto:support@example.org?subject=Hi"}}) {
    SCOPED_TRACE(css);
    click(css.c_str());
    ASSERT_TRUE(eventually([&] { return launched_line(target); }, 10s)) << launched();
    settle();  // a load that the click started would be over now
    EXPECT_EQ(current_url(), links_);
  }
  // None of them was loaded in the window (the sealed network sends those names to the host).
  // Besides the cloud host, only the program's update check reached it.
  for (const auto& request : host->requests()) {
    if (request.host == QUARLE_RELEASE_HOST_VALUE && request.path == "/quarle/desktop/latest.json")
      continue;
    EXPECT_EQ(request.host, kCloudHost) << request.host << request.path;
    EXPECT_NE(request.path, "/plain");
  }
}

// A link click hands the link to a launcher that keeps running: the window answers the next
// script call at once, where a main thread that watched the launcher would be held for 250 ms.
TEST_F(Navigation, TheWindowAnswersAtOnceWhileALauncherIsWatched) {
  stand_in("xdg-open", "sleep 2");
  const auto clicked = std::chrono::steady_clock::now();
  take(session->execute("document.querySelector('#ext').click(); return 1;"), "click");
  EXPECT_EQ(page_text("return document.title;"), "links");
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_LT(answered - clicked, 100ms);
  EXPECT_TRUE(
      eventually([&] { return launched_line("xdg-open https://example.org/away?q=1#f"); }, 10s))
      << launched();
}

// Six launchers that each fail after 100 ms: a main thread that watched them would answer only
// once the last had failed. The page answers while the search still runs in the background.
TEST_F(Navigation, FailingLaunchersDoNotHoldTheWindow) {
  for (const char* name : {"xdg-open", "gio", "gnome-open", "kde-open6", "kde-open5", "kde-open"}) {
    stand_in(name, "sleep 0.1; exit 1");
  }
  click("#ext");
  ASSERT_TRUE(eventually([&] { return launched_lines() >= 1; }, 10s));
  EXPECT_EQ(page_text("return document.title;"), "links");
  EXPECT_LT(launched_lines(), 6U) << launched();
  ASSERT_TRUE(eventually([&] { return launched_lines() == 6; }, 10s)) << launched();
  EXPECT_EQ(current_url(), links_);
}

TEST_F(Navigation, OtherSchemesOpenNothing) {
  click("#tel");
  click("#file");
  take(session->execute("location.href = 'javascript:void(0)'; return 1;"), "javascript");
  // The barrier: a link that must open comes last. Once it has, the earlier ones had their turn.
  click("#ext");
  ASSERT_TRUE(eventually([&] { return launched_line("https://example.org/away?q=1#f"); }, 10s))
      << launched();
  settle();
  EXPECT_EQ(launched(), "https://example.org/away?q=1#f\n");
  EXPECT_EQ(current_url(), links_);
}

TEST_F(Navigation, AFrameOfAnotherHostIsNotLoadedAndGoesToTheDesktop) {
  take(session->execute("const f = document.createElement('iframe');"
                        "f.src = 'https://example.net/frame.html'; document.body.append(f);"
                        "return 1;"),
       "frame");
  ASSERT_TRUE(eventually([&] { return launched_line("https://example.net/frame.html"); }, 10s))
      << launched();
  // The barrier: a frame of the cloud host added afterwards loads in full. Had the first frame
  // been let through, its request would have gone out before this one.
  host->reply("/barrier.html", harness::Reply::html("<!doctype html><title>barrier</title>"));
  const auto barrier =
      take(session->execute_async(
               "const done = arguments[0]; const f = document.createElement('iframe');"
               "f.onload = () => done(f.contentDocument.title);"
               "f.src = '/barrier.html'; document.body.append(f);"),
           "barrier frame");
  EXPECT_EQ(barrier, "barrier");
  for (const auto& request : host->requests()) EXPECT_NE(request.path, "/frame.html");
  EXPECT_EQ(current_url(), links_);
}

TEST_F(Navigation, TheCloudHostAndTheProgramsOwnPagesLoad) {
  click("#same");
  ASSERT_TRUE(eventually([&] { return current_url() == kServiceRoot + "other.html?x=1"; }));
  // An explicit port on the cloud host is still the cloud host (nothing answers there).
  take(session->execute("location.href = 'https://" + std::string(kCloudHost) +
                        ":8443/elsewhere'; return 1;"),
       "port");
  EXPECT_TRUE(eventually(
      [&] { return current_url().starts_with("https://" + std::string(kCloudHost) + ":8443/"); },
      10s))
      << current_url();
  check(session->navigate(kStartPage), "start page");
  ASSERT_TRUE(eventually([&] { return current_url() == kStartPage; }));
  for (const char* local : {"about:blank", "data:text/html,<title>inline</title>"}) {
    check(session->navigate(local), local);
    ASSERT_TRUE(eventually([&] { return current_url() == local; }, 10s))
        << local << " " << current_url();
  }
  // The barrier: a link that leaves comes last and opens; nothing before it did.
  take(session->execute("location.href = 'https://example.org/last'; return 1;"), "leave");
  ASSERT_TRUE(eventually([&] { return launched_line("https://example.org/last"); }, 10s))
      << launched();
  EXPECT_EQ(launched(), "https://example.org/last\n");
}

}  // namespace
}  // namespace quarle::itest
