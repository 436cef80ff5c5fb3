// The update as the user meets it, in the real program: a release host on its real name offers a
// newer version, the program asks in a dialog, and on consent downloads, verifies, replaces the
// AppImage and starts it again; failures are single lines on standard error.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/release_signing.hpp"
#include "harness/xdotool.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReleaseHost = QUARLE_RELEASE_HOST_VALUE;
constexpr const char* kManifestPath = "/quarle/desktop/latest.json";
constexpr const char* kPackagePath = "/files/Quarle_Cloud_1.4.0.AppImage";
constexpr const char* kDialogTitle = "Update available";
constexpr const char* kBody =
    "Quarle Cloud 1.4.0 is ready (you have 0.1.1). Install it now? The app restarts.";
constexpr const char* kOldProgram = "the installed program\n";

// The hosted application: reports that it loaded and every press of a mouse button.
constexpr const char* kServicePage = R"(<!doctype html><title>service</title>
<body style="margin:0;height:100vh"><script>
addEventListener('mousedown', () => fetch('/clicked'));
fetch('/loaded');
</script></body>)";

std::string manifest(const std::string& version, const std::string& signature = "unused") {
  return R"({"version": ")" + version +
         R"(", "platforms": {"linux-x86_64-appimage": {"url": "https://)" + kReleaseHost +
         kPackagePath + R"(", "signature": ")" + signature + R"("}}})";
}

// The update task ends without a sign the test could wait for: before asserting that it did
// not download, ask or print something more, give it the time it would have needed.
void grace_period() {
  std::this_thread::sleep_for(2s);
}

// Standard error lines that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

class UpdateFlow : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    fs::create_directories(home->scratch() / "apps");
    appimage = home->scratch() / "apps" / "Quarle_Cloud.AppImage";
    std::ofstream(appimage) << kOldProgram;
    fs::permissions(appimage, fs::perms(0755));
  }

  void serve_service() {
    host->reply(kCloudHost, "/healthz", harness::Reply::text("ok"));
    host->reply(kCloudHost, "/", harness::Reply::html(kServicePage));
  }

  // The program file the update replaces is named by APPIMAGE; a relaunched program records
  // how it was started.
  harness::Process start(const char* program, std::vector<std::string> args = {}) {
    args.insert(args.begin(), program);
    return take(
        harness::Process::spawn(
            {.argv = std::move(args),
             .env = harness::merged(program_env(), {{"APPIMAGE", appimage.string()},
                                                    {"QUARLE_TEST_RECORD", record().string()},
                                                    {"QUARLE_TEST_BUS_NAME",
                                                     "com.tessilar.quarle.cloud.SingleInstance"}}),
             .working_directory = home->home(),
             .stdout_path = home->scratch() / "program.out",
             .stderr_path = home->scratch() / "program.err"}),
        "program");
  }

  fs::path record() const { return home->scratch() / "relaunched"; }
  std::string errors() const { return harness::read_file(home->scratch() / "program.err"); }
  std::size_t requests_for(std::string_view path) const {
    return std::size_t(std::ranges::count_if(
        host->requests(), [&](const harness::RecordedRequest& r) { return r.path == path; }));
  }

  std::string primary_selection() { return x.selection_text("PRIMARY", 5s).value_or(""); }

  harness::XWindowId wait_for(const char* title) {
    return take(x.wait_for_window(title, 30s), title);
  }

  // Presses one of the dialog's two buttons, which share its bottom row: "Install", then
  // "Later".
  void press(harness::XWindowId dialog, bool install) {
    const auto g = take(x.geometry(dialog), "dialog geometry");
    check(harness::click_at(g.x + g.width * (install ? 1 : 3) / 4, g.y + g.height - 12), "click");
  }

  // Whether no work directory of an installation is left anywhere it could be made.
  bool no_work_directory_left() const {
    for (const fs::path& dir :
         {fs::temp_directory_path(), home->cache_home(), appimage.parent_path()}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with("quarle_cloud_upd_")) return false;
      }
    }
    return true;
  }

  harness::X11Probe x = take(harness::X11Probe::open(), "display");
  fs::path appimage;
};

// How the user says no: the "Later" button, or closing the dialog with the Escape key.
class Declining : public UpdateFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(Declining, TheDialogAsksWithoutBlockingThePageAndANoDownloadsNothing) {
  const bool with_later = GetParam();
  start_host();
  serve_service();
  host->reply(kReleaseHost, kManifestPath, harness::Reply::json(manifest("1.4.0")));
  auto program = start(QUARLE_PROGRAM_PATH);

  const auto main = wait_for(kProductName);
  const auto dialog = wait_for(kDialogTitle);
  ASSERT_TRUE(host->wait_for_request("/loaded", 30s, kCloudHost));

  // Both texts can be selected, and hold the title and the body.
  // Moving the focus onto a text selects all of it.
  check(harness::press_keys(dialog, {"shift+Tab"}), "keys");
  EXPECT_TRUE(eventually([&] { return primary_selection() == kBody; }, 5s)) << primary_selection();
  check(harness::press_keys(dialog, {"shift+Tab"}), "keys");
  EXPECT_TRUE(eventually([&] { return primary_selection() == kDialogTitle; }, 5s))
      << primary_selection();

  // A click in the page behind the open dialog reaches the page.
  const auto window = take(x.geometry(main), "window geometry");
  const auto box = take(x.geometry(dialog), "dialog geometry");
  const int cx = window.x + window.width - 40;
  const int cy = window.y + window.height - 40;
  ASSERT_FALSE(cx >= box.x && cx < box.x + box.width && cy >= box.y && cy < box.y + box.height);
  check(harness::click_at(cx, cy), "click");
  EXPECT_TRUE(host->wait_for_request("/clicked", 10s, kCloudHost));
  EXPECT_TRUE(x.viewable(dialog));

  if (with_later) {
    press(dialog, false);
  } else {
    check(harness::press_keys(dialog, {"Escape"}), "keys");
  }
  ASSERT_TRUE(eventually([&] { return !x.find_window(kDialogTitle); }, 10s));
  grace_period();
  EXPECT_EQ(requests_for(kPackagePath), 0U);
  EXPECT_EQ(requests_for(kManifestPath), 1U);
  EXPECT_FALSE(x.find_window(kDialogTitle));
  EXPECT_TRUE(program.running());
  EXPECT_TRUE(x.viewable(main));
  EXPECT_TRUE(lines_starting(errors(), "update").empty()) << errors();
  EXPECT_EQ(harness::read_file(appimage), kOldProgram);
}

INSTANTIATE_TEST_SUITE_P(Answer, Declining, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Later" : "Escape"; });

TEST_F(UpdateFlow, InstallReplacesTheAppImageAndStartsItWithTheSameArguments) {
  const fs::path site = home->scratch() / "site";
  fs::create_directories(site / "files");
  const fs::path package = site / "files" / fs::path(kPackagePath).filename();
  fs::copy_file(QUARLE_RELAUNCH_RECORDER_PATH, package);
  const harness::SigningKey key{fs::path(QUARLE_TESTKEY_DIR) / "testkey.pub",
                                fs::path(QUARLE_TESTKEY_DIR) / "testkey.key"};
  const auto signature =
      take(harness::sign_release_file(key, package, "timestamp:1\tversion:1.4.0"), "signature");

  start_host();
  serve_service();
  host->serve_directory("/files/", site / "files");
  host->reply(kReleaseHost, kManifestPath, harness::Reply::json(manifest("1.4.0", signature)));
  auto program = start(QUARLE_TESTKEY_PROGRAM_PATH, {"--first", "two words", ""});

  press(wait_for(kDialogTitle), true);
  const auto status = program.wait_for(60s);
  ASSERT_TRUE(status) << "the program did not end for the relaunch";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();

  ASSERT_TRUE(eventually([&] { return fs::exists(record()); }, 30s));
  using namespace std::string_literals;
  EXPECT_EQ(harness::read_file(record()), home->home().string() + "\0--first\0two words\0\0"s);
  // The old program gave up its single-instance name before the new one started.
  EXPECT_EQ(harness::read_file(record().string() + ".bus"), "free");
  EXPECT_EQ(harness::read_file(appimage), harness::read_file(QUARLE_RELAUNCH_RECORDER_PATH));
  EXPECT_EQ(fs::status(appimage).permissions(), fs::perms(0755));
  EXPECT_TRUE(no_work_directory_left());
  EXPECT_TRUE(lines_starting(errors(), "update").empty()) << errors();
}

// What the program does when there is nothing to install or the update fails: at most one line
// on standard error, and it runs on as before.
struct Outcome {
  const char* name;
  bool release_host = true;  // false: nothing answers at all
  std::optional<harness::Reply> manifest_reply;
  bool install = false;  // a dialog comes up and "Install" is pressed
  std::string line;      // the one "update" line expected; empty: none
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.name;
}

class UpdateOutcome : public UpdateFlow, public ::testing::WithParamInterface<Outcome> {};

TEST_P(UpdateOutcome, AtMostOneLineAndTheProgramRunsOn) {
  const Outcome& c = GetParam();
  if (c.release_host) {
    start_host();
    serve_service();
    host->reply(kReleaseHost, kManifestPath, *c.manifest_reply);
    host->reply(kReleaseHost, kPackagePath, harness::Reply::text("missing", 404));
  }
  auto program = start(QUARLE_PROGRAM_PATH);
  const auto main = wait_for(kProductName);

  if (c.install) press(wait_for(kDialogTitle), true);
  if (c.line.empty()) {
    ASSERT_TRUE(host->wait_for_request(kManifestPath, 30s, kReleaseHost));
    grace_period();
    EXPECT_FALSE(x.find_window(kDialogTitle));
    EXPECT_TRUE(lines_starting(errors(), "update").empty()) << errors();
  } else {
    ASSERT_TRUE(eventually([&] { return !lines_starting(errors(), "update").empty(); }, 30s))
        << errors();
    grace_period();
    const auto lines = lines_starting(errors(), "update");
    ASSERT_EQ(lines.size(), 1U) << errors();
    EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
  }

  EXPECT_EQ(harness::read_file(appimage), kOldProgram);
  EXPECT_TRUE(x.viewable(main));
  ASSERT_TRUE(program.running());
  check(x.close(main), "close");
  const auto status = program.wait_for(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateOutcome,
    ::testing::Values(
        Outcome{"Unreachable", false, std::nullopt, false,
                std::string("update check failed: error sending request for url (") +
                    QUARLE_UPDATE_ENDPOINT + "): "},
        Outcome{"RunningVersion", true, harness::Reply::json(manifest("0.1.1")), false, ""},
        Outcome{"NoContent", true, harness::Reply::with_status(204), false, ""},
        Outcome{"PackageNotFound", true, harness::Reply::json(manifest("1.4.0")), true,
                "update failed: `Download request failed with status: 404 Not Found`"}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the window ends the program at once, whatever the update is waiting for, and leaves
// the installed program as it was.
class ClosingDuring : public UpdateFlow, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosingDuring, EndsTheProgramAtOnceAndWritesNothing) {
  const bool downloading = GetParam();
  start_host();
  serve_service();
  if (downloading) {
    host->reply(kReleaseHost, kManifestPath, harness::Reply::json(manifest("1.4.0")));
    host->reply(kReleaseHost, kPackagePath,
                harness::Reply::stalled(std::string(4 << 20, '\x7f'), 256 << 10));
  } else {
    host->reply(kReleaseHost, kManifestPath, harness::Reply::hang());
  }
  auto program = start(QUARLE_PROGRAM_PATH);
  const auto main = wait_for(kProductName);
  if (downloading) press(wait_for(kDialogTitle), true);
  ASSERT_TRUE(host->wait_for_request(downloading ? kPackagePath : kManifestPath, 30s));

  // The host never finishes its answer: an ending program proves that nothing waited for it.
  check(x.close(main), "close");
  const auto status = program.wait_for(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  EXPECT_EQ(harness::read_file(appimage), kOldProgram);
  EXPECT_EQ(std::distance(fs::directory_iterator(appimage.parent_path()), {}), 1);
  EXPECT_TRUE(no_work_directory_left());
  EXPECT_TRUE(lines_starting(errors(), "update").empty()) << errors();
}

INSTANTIATE_TEST_SUITE_P(Update, ClosingDuring, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Download" : "Check"; });

}  // namespace
}  // namespace quarle::itest
