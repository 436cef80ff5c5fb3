// Opening URLs and paths from a page: only what the opener's scopes admit reaches the desktop's
// launcher (a recording stand-in on PATH), and never with a program the page names.

#include <sys/stat.h>

#include <fstream>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

using nlohmann::json;

// Runs the calls one after another and reports each outcome as {ok} or {err}.
constexpr const char* kInvokeAll =
    "const [calls, done] = arguments;"
    "const bridge = window.__QUARLE_INTERNALS__;"
    "(async () => {"
    "  const out = [];"
    "  for (const [cmd, payload] of calls) {"
    "    out.push(await bridge.invoke(cmd, payload).then((r) => ({ok: r}), (e) => ({err: e})));"
    "  }"
    "  done(out);"
    "})();";

// Each test runs drive() itself, so that it can pick the environment first.
class Opener : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    // Keeps the start page from moving on by itself.
    host->reply("/healthz", harness::Reply::hang());
    host->reply("/page.html", harness::Reply::html("<!doctype html><title>hosted</title>"));
  }

  // One opener command without its "plugin:opener|" prefix, its arguments, and the expected {ok}
  // or {err} value.
  struct Call {
    std::string command;
    json args;
    json outcome;
  };
  // Sends every call in one script that awaits each call in turn, so the launcher sees the
  // accepted targets in the order they are listed.
  void expect_outcomes(const std::vector<Call>& calls) {
    json list = json::array();
    for (const auto& c : calls) list.push_back({"plugin:opener|" + c.command, c.args});
    // kInvokeAll reads the list as arguments[0]; WebDriver appends done as arguments[1].
    json args = json::array();
    args.push_back(list);
    const auto outcomes = take(session->execute_async(kInvokeAll, args), "calls");
    // A different count means the script broke off; the ASSERT stops the test before outcomes[i]
    // could be read out of range.
    ASSERT_EQ(outcomes.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(outcomes[i], calls[i].outcome) << calls[i].command << " " << calls[i].args;
    }
  }
};

TEST_F(Opener, OnlyTargetsInScopeReachTheLauncherAndNeverWithAProgramOfThePagesChoice) {
  const auto home_dir = home->home().string();
  // A real file in the home directory, for the open_path calls that have to succeed.
  std::ofstream(home->home() / "picture.png") << "png";
  // home/system points at /etc, so "system/hosts" lies under the home directory by name but
  // outside it once resolved, and it is refused.
  std::filesystem::create_directory_symlink("/etc", home->home() / "system");
  const json ok = {{"ok", nullptr}};
  const auto refused = [](const std::string& message) { return json{{"err", message}}; };
  drive();
  // The same refusals hold on a remote origin as well as on the start page.
  check(session->navigate(kServiceRoot + "page.html"), "navigate");  // a remote origin too
  expect_outcomes({
      {"open_url",
       {{"url", "file:///etc/hosts"}},
       refused("Not allowed to open url file:///etc/hosts")},
      {"open_url",
       {{"url", "javascript:alert(1)"}},
       refused("Not allowed to open url javascript:alert(1)")},
      {"open_url",
       {{"url", "https://example.org/a"}, {"with", "sh"}},
       refused("Not allowed to open url https://example.org/a with sh")},
      {"open_path", {{"path", "/etc/hosts"}}, refused("Not allowed to open path /etc/hosts")},
      {"open_path",
       {{"path", home_dir + "/../../etc/hosts"}},
       refused("Not allowed to open path " + home_dir + "/../../etc/hosts")},
      {"open_path",
       {{"path", home_dir + "/system/hosts"}},
       refused("Not allowed to open path " + home_dir + "/system/hosts")},
      {"open_path", {{"path", "picture.png"}}, refused("Not allowed to open path picture.png")},
      {"open_path",
       {{"path", home_dir + "/picture.png"}, {"with", "/bin/rm"}},
       refused("Not allowed to open path " + home_dir + "/picture.png with /bin/rm")},
      {"open_url",
       {{"url", 5}},
       refused("invalid args `url` for command `open_url`: "
               "type must be string, but is number")},
      {"open_url", {{"url", "https://example.org/a b"}}, ok},
      {"open_url", {{"url", "mailto:someone@example.org"}}, ok},
      {"open_path", {{"path", home_dir + "/./picture.png"}}, ok},
      {"open_path", {{"path", home_dir}}, ok},
  });
  // Only the four accepted targets reached the launcher, in call order; the space comes out as %20
  // and "/./" is gone from the path.
  EXPECT_EQ(launched(), "https://example.org/a%20b\nmailto:someone@example.org\n" + home_dir +
                            "/picture.png\n" + home_dir + "\n");
}

TEST_F(Opener, TheLaunchersErrorReachesThePage) {
  // Every launcher of the list is there, and every one fails.
  const auto bin = home->scratch() / "failing";
  // These names shadow the real launchers once this directory is put first on PATH.
  std::filesystem::create_directories(bin);
  for (const char* name : {"xdg-open", "gio", "gnome-open", "kde-open6", "kde-open5", "kde-open"}) {
    std::ofstream(bin / name) << "#!/bin/sh\nexit 3\n";
    ::chmod((bin / name).c_str(), 0755);
  }
  // A failing directory ahead of the system directories, with the system directories still on PATH
  // for anything else.
  drive({{"PATH", bin.string() + ":/usr/local/bin:/usr/bin:/bin"}});
  // The error names kde-open, the last name in the list, with its exit status of 3.
  expect_outcomes({{"open_url",
                    {{"url", "https://example.org/"}},
                    {{"err",
                      "Launcher \"kde-open\" \"https://example.org/\" failed with exit "
                      "status: 3"}}}});
}

}  // namespace
}  // namespace quarle::itest
