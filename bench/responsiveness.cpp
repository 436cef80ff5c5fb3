// Responsiveness benchmark: the longest time that the program's main thread is unavailable
// during each user action, in the real program (the test-key build, so that an update can be
// signed), in the sealed network with local HTTPS hosts. A heartbeat preloaded into the program
// (heartbeat_probe.c) records every gap of more than 4 ms between its beats; for each action the
// benchmark prints the longest part of a gap that falls inside the action's time span, against
// one frame at 60 Hz. It asserts nothing.
//
//   responsiveness
//
// With QUARLE_BENCH_STACKS_DIR set to a folder, the program's main-thread stack is sampled every
// 8 ms while it is held, into <run>.stacks there.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "harness/notification_server.hpp"
#include "harness/process.hpp"
#include "harness/release_signing.hpp"
#include "harness/sealed.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"
#include "harness/x11.hpp"
#include "harness/xdotool.hpp"

namespace {

namespace fs = std::filesystem;
namespace harness = quarle::harness;
using namespace std::chrono_literals;

constexpr const char* kCloudHost = QUARLE_CLOUD_HOST_VALUE;
constexpr const char* kReleaseHost = QUARLE_RELEASE_HOST_VALUE;
constexpr const char* kManifestPath = "/quarle/desktop/latest.json";
constexpr const char* kProductName = "Quarle Cloud";
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr std::size_t kPackageBytes = std::size_t{256} << 20;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

struct Gap {
  long long from = 0;
  long long to = 0;
};

std::vector<Gap> read_gaps(const fs::path& file) {
  std::vector<Gap> gaps;
  std::ifstream in(file);
  Gap g;
  while (in >> g.from >> g.to) gaps.push_back(g);
  return gaps;
}

struct Action {
  std::string name;
  long long from = 0;
  long long to = 0;
};

// The longest stretch inside [from, to] that the main thread was held.
double longest_ms(const std::vector<Gap>& gaps, const Action& a) {
  long long longest = 0;
  for (const auto& g : gaps) {
    const long long overlap = std::min(g.to, a.to) - std::max(g.from, a.from);
    longest = std::max(longest, overlap);
  }
  return double(longest) / 1e6;
}

template <typename T>
T need(quarle::util::Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().message.c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  for (const auto deadline = std::chrono::steady_clock::now() + timeout;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// One run of the program with the heartbeat, in a fresh home with a launcher stand-in.
class Run {
 public:
  explicit Run(const char* name)
      : name_(name), home_(need(harness::TempHome::create(name), "home")) {
    fs::create_directories(home_.scratch() / "bin");
    const auto launcher = home_.scratch() / "bin" / "xdg-open";
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << launched().string()
                            << "'\n";
    fs::permissions(launcher, fs::perms(0755));
    appimage_ = home_.scratch() / "Quarle_Cloud.AppImage";
    std::ofstream(appimage_) << "the installed program\n";
    fs::permissions(appimage_, fs::perms(0755));
  }

  harness::Process start(const fs::path& out = "out", const fs::path& err = "err") {
    auto env = home_.environment();
    env["PATH"] = (home_.scratch() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
    env["LD_PRELOAD"] = QUARLE_HEARTBEAT_PROBE;
    env["QUARLE_BENCH_HEARTBEAT_FILE"] = heartbeat().string();
    if (const char* keep = std::getenv("QUARLE_BENCH_STACKS_DIR")) {
      env["QUARLE_BENCH_STACKS_FILE"] = (fs::path(keep) / (name_ + ".stacks")).string();
    }
    env["APPIMAGE"] = appimage_.string();
    env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;
    return need(harness::Process::spawn({.argv = {QUARLE_TESTKEY_PROGRAM_PATH},
                                         .env = env,
                                         .working_directory = home_.home(),
                                         .stdout_path = home_.scratch() / out,
                                         .stderr_path = home_.scratch() / err}),
                "program");
  }

  fs::path heartbeat() const { return home_.scratch() / "heartbeat"; }
  fs::path launched() const { return home_.scratch() / "launched"; }
  fs::path scratch() const { return home_.scratch(); }
  std::string errors() const { return harness::read_file(home_.scratch() / "err"); }

 private:
  std::string name_;
  harness::TempHome home_;
  fs::path appimage_;
};

harness::XWindowId mapped_window(harness::X11Probe& x, const char* title) {
  const auto window = need(x.wait_for_window(title, 60s), title);
  eventually([&] { return x.viewable(window); }, 30s);
  return window;
}

// The hosted page of the session run: one big link to another site, a notification on the key
// "n", the save dialog on "s", and on "w" a save dialog whose file then gets 64 MiB.
std::string session_page(const fs::path& files) {
  const std::string folder = files.string();
  return "<!doctype html><title>service</title><body style='margin:0'>"
         "<a href='https://example.org/' style='display:block;height:100vh'>elsewhere</a>"
         "<script>"
         "const api = window.__QUARLE__, bridge = window.__QUARLE_INTERNALS__;"
         "const folder = '" +
         folder +
         "';"
         "document.addEventListener('keydown', async (e) => {"
         "  if (e.key === 'n') {"
         "    await bridge.invoke('plugin:notification|register_action_types', {types: [{id: "
         "'result', actions: [{id: 'open', title: 'Open', foreground: true}]}]});"
         "    const id = bridge.transformCallback(() => {});"
         "    await bridge.invoke('plugin:notification|register_listener',"
         "                        {event: 'actionPerformed', handler: '__CHANNEL__:' + id});"
         "    await bridge.invoke('plugin:notification|notify', {options: {id: 1, title: "
         "'Done', actionTypeId: 'result', extra: {}}});"
         "  } else if (e.key === 's') {"
         "    await api.dialog.save({defaultPath: folder + '/cancelled.bin'});"
         "  } else if (e.key === 'w') {"
         "    const path = await api.dialog.save({defaultPath: folder + '/image.bin'});"
         "    const bytes = new Uint8Array(64 << 20);"
         "    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;"
         "    await bridge.invoke('plugin:fs|write_file', bytes,"
         "                        {headers: {path: encodeURIComponent(path)}});"
         "  }"
         "});"
         "</script>";
}

// The session actions: the window's first seconds, a link to the desktop, a notification with
// actions and a click on it, the save dialog opened and cancelled, a 64 MiB write_file, a second
// launch handing over, the exit.
std::vector<Action> session_run(harness::X11Probe& x, harness::TestHost& host,
                                std::vector<Gap>& gaps) {
  Run run("quarle-bench-session");
  const fs::path files = run.scratch() / "files";
  fs::create_directories(files);
  host.reply(kCloudHost, "/", harness::Reply::html(session_page(files)));
  auto notifications = need(harness::NotificationServer::start(), "notification server");
  std::vector<Action> actions;
  auto program = run.start();
  const long long started = monotonic_ns();
  const auto window = mapped_window(x, kProductName);
  const long long mapped = monotonic_ns();
  std::this_thread::sleep_for(3s);
  actions.push_back({"the first 3 s after the window maps", mapped, monotonic_ns()});
  (void)started;

  // The hosted page is one big link to another site.
  const auto g = need(x.geometry(window), "geometry");
  const long long click = monotonic_ns();
  need(harness::click_at(g.x + g.width / 2, g.y + g.height / 2), "click");
  eventually([&] { return !harness::read_file(run.launched()).empty(); }, 10s);
  std::this_thread::sleep_for(300ms);
  actions.push_back({"a link handed to the desktop", click, monotonic_ns()});

  // A key press makes the page show a notification with an action and listen for its actions;
  // the desktop then reports a click on the notification itself.
  const long long notify = monotonic_ns();
  need(harness::press_keys(window, {"n"}), "key");
  if (!eventually([&] { return !notifications->calls().empty(); }, 10s)) {
    std::fprintf(stderr, "the page's notification did not reach the desktop:\n%s",
                 run.errors().c_str());
  } else {
    need(notifications->emit_action_invoked(notifications->calls().front().id, "default"), "click");
  }
  std::this_thread::sleep_for(500ms);
  actions.push_back({"a notification with actions, and its click", notify, monotonic_ns()});

  // The save dialog, opened by the page and cancelled.
  const long long dialog = monotonic_ns();
  need(harness::press_keys(window, {"s"}), "key");
  if (const auto chooser = x.wait_for_window("Save File", 20s)) {
    std::this_thread::sleep_for(300ms);
    need(harness::press_keys(*chooser, {"Escape"}), "cancel");
    eventually([&] { return !x.find_window("Save File"); }, 10s);
  } else {
    std::fprintf(stderr, "no save dialog:\n%s", run.errors().c_str());
  }
  std::this_thread::sleep_for(300ms);
  actions.push_back({"the save dialog opened and cancelled", dialog, monotonic_ns()});

  // A file saved through the dialog, then 64 MiB written to it through write_file.
  const fs::path image = files / "image.bin";
  need(harness::press_keys(window, {"w"}), "key");
  if (const auto chooser = x.wait_for_window("Save File", 20s)) {
    std::this_thread::sleep_for(300ms);
    const long long write = monotonic_ns();
    need(harness::press_keys(*chooser, {"Return"}), "save");
    std::error_code error;
    if (!eventually([&] { return fs::file_size(image, error) == std::uintmax_t{64} << 20; }, 60s)) {
      std::fprintf(stderr, "the page's write did not arrive:\n%s", run.errors().c_str());
    }
    std::this_thread::sleep_for(300ms);
    actions.push_back({"a 64 MiB write_file to the saved file", write, monotonic_ns()});
  } else {
    std::fprintf(stderr, "no save dialog:\n%s", run.errors().c_str());
  }

  // A second launch hands its arguments to this one and ends.
  const long long second = monotonic_ns();
  auto later = run.start("second-out", "second-err");
  if (!later.wait_for(30s)) std::fprintf(stderr, "the second launch did not end\n");
  std::this_thread::sleep_for(300ms);
  actions.push_back({"a second launch handing over", second, monotonic_ns()});

  const long long close = monotonic_ns();
  need(x.close(window), "close");
  program.wait_for(30s);
  actions.push_back({"closing the window (state saved at exit)", close, monotonic_ns()});
  gaps = read_gaps(run.heartbeat());
  return actions;
}

// The update: the check at start, then on consent the download of a 256 MiB package and its
// verification, until the program ends for its relaunch.
std::vector<Action> update_run(harness::X11Probe& x, harness::TestHost& host,
                               std::vector<Gap>& gaps) {
  Run run("quarle-bench-update");
  const fs::path package = run.scratch() / "package.AppImage";
  {
    std::string bytes(kPackageBytes, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const auto v = random();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    bytes.replace(0, 4,
                  "\x7f"
                  "ELF");  // an AppImage is an ELF file
    std::ofstream(package, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    host.reply(kReleaseHost, "/files/package.AppImage",
               harness::Reply{200, {{"Content-Type", "application/octet-stream"}}, bytes});
  }
  const harness::SigningKey key{fs::path(QUARLE_TESTKEY_DIR) / "testkey.pub",
                                fs::path(QUARLE_TESTKEY_DIR) / "testkey.key"};
  const auto signature =
      need(harness::sign_release_file(key, package, "timestamp:1\tversion:9.0.0"), "signature");
  host.reply(
      kReleaseHost, kManifestPath,
      harness::Reply::json(R"({"version": "9.0.0", "platforms": {"linux-x86_64-appimage": )"
                           R"({"url": "https://)" +
                           std::string(kReleaseHost) +
                           R"(/files/package.AppImage", "signature": ")" + signature + R"("}}})"));

  std::vector<Action> actions;
  auto program = run.start();
  const auto window = mapped_window(x, kProductName);
  (void)window;
  const long long mapped = monotonic_ns();
  const auto dialog = mapped_window(x, "Update available");
  actions.push_back({"the update check, until its dialog shows", mapped, monotonic_ns()});

  // "Install" is the first of the two buttons on the dialog's bottom row.
  const auto g = need(x.geometry(dialog), "dialog geometry");
  const long long consent = monotonic_ns();
  need(harness::click_at(g.x + g.width / 4, g.y + g.height - 12), "install");
  if (!program.wait_for(120s)) {
    std::fprintf(stderr, "the update did not end the program:\n%s", run.errors().c_str());
  }
  actions.push_back({"a 256 MiB update downloaded and verified", consent, monotonic_ns()});
  gaps = read_gaps(run.heartbeat());
  return actions;
}

void report(const std::vector<Action>& actions, const std::vector<Gap>& gaps) {
  if (const char* keep = std::getenv("QUARLE_BENCH_STACKS_DIR")) {
    // The actions' spans, to read the stack samples against.
    std::ofstream spans(fs::path(keep) / "actions", std::ios::app);
    for (const auto& a : actions) spans << a.from << ' ' << a.to << ' ' << a.name << '\n';
  }
  for (const auto& a : actions) {
    const double ms = longest_ms(gaps, a);
    std::printf("%-48s %8.1f ms %s\n", a.name.c_str(), ms, ms > kFrameMs ? "  over one frame" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!harness::inside_sealed_run()) {
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN,
                             std::string(kCloudHost) + "," + kReleaseHost + ",example.org");
  }
  auto host = need(harness::TestHost::start(), "test host");
  host->reply(kCloudHost, "/healthz", harness::Reply::text("ok"));
  host->reply(kReleaseHost, kManifestPath, harness::Reply::with_status(204));
  auto x = need(harness::X11Probe::open(), "display");

  std::printf(
      "Longest time the main thread is held during each action (target: %.1f ms, one "
      "frame at 60 Hz)\n\n",
      kFrameMs);
  std::vector<Gap> gaps;
  report(session_run(x, *host, gaps), gaps);
  report(update_run(x, *host, gaps), gaps);
  return 0;
}
