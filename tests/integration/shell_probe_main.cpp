// A small program built on the shell alone, with services that report every hook on standard
// output, so the integration tests can watch the application's life from outside:
//
//   shell_probe exit CODE | close | relaunch | fail-setup | fail-service | busy-exit | echo-body
//
// busy-exit: a task that sleeps for a minute is running when the window closes, and a second
// task posts to the main thread and spawns once the Exit event has begun.
// echo-body: the window's page posts 16 MiB to the app scheme, which answers with the body's size
// and SHA-256; the page reports the answer ("report STATUS SIZE HASH") and the probe exits.

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "config/product_config.hpp"
#include "shell/application.hpp"
#include "util/gobject_ptr.hpp"

namespace {

using quarle::shell::AppHandle;
using quarle::shell::RunEvent;

// Each line is flushed at once, so a test polling the output file sees it even when the process
// ends abruptly.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Recorder : public quarle::shell::Service {
 public:
  Recorder(std::string name, bool fail = false) : Service(std::move(name)), fail_(fail) {}

  quarle::util::Result<void> setup(AppHandle& /*app*/, const nlohmann::json& config) override {
    say("setup " + name() + " " + config.dump());
    // A failing recorder still prints its setup line, then returns the error that the build
    // reports with the service's name.
    if (fail_) return quarle::util::fail("no luck");
    return {};
  }
  void window_ready(quarle::shell::Window& window) override {
    say("window-ready " + name() + " " + window.label());
  }
  void run_event(AppHandle& /*app*/, RunEvent event) override {
    // Any event other than Ready is printed as "exit".
    say("event " + name() + " " + (event == RunEvent::Ready ? "ready" : "exit"));
  }

 private:
  bool fail_;
};

// Lets a task wait for the Exit event, and the Exit hook wait until that task has acted.
struct ExitMeeting {
  std::mutex mutex;
  std::condition_variable changed;
  // Set by the Exit hook; the late task waits on it.
  bool exiting = false;
  // Set by the late task once it has posted and spawned; the Exit hook waits on it.
  bool acted = false;
};

class ExitWatcher : public quarle::shell::Service {
 public:
  explicit ExitWatcher(std::shared_ptr<ExitMeeting> meeting)
      : Service("exit-watcher"), meeting_(std::move(meeting)) {}

  // The Exit hook holds up the exit sequence for up to 5 seconds, so the late task gets a chance
  // to post and spawn while Exit is under way. It then prints whether the task acted, and the test
  // expects this line straight after the last exit event.
  void run_event(AppHandle& /*app*/, RunEvent event) override {
    if (event != RunEvent::Exit) return;
    std::unique_lock lock(meeting_->mutex);
    meeting_->exiting = true;
    meeting_->changed.notify_all();
    const bool acted =
        meeting_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return meeting_->acted; });
    say(acted ? "late task acted" : "late task did not act");
  }

 private:
  std::shared_ptr<ExitMeeting> meeting_;
};

void start_busy_tasks(const AppHandle& handle, const std::shared_ptr<ExitMeeting>& meeting) {
  handle.spawn([] {
    say("busy task running");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    say("busy task ended");
  });
  // The wait releases the mutex until exiting is set. The post and spawn made after that are work
  // the test expects never to run.
  handle.spawn([handle, meeting] {
    std::unique_lock lock(meeting->mutex);
    say("late task waiting");
    meeting->changed.wait(lock, [&] { return meeting->exiting; });
    handle.post([] { say("late post ran"); });
    handle.spawn([] { say("late task ran"); });
    meeting->acted = true;
    meeting->changed.notify_all();
  });
}

// The page sends 16 << 20 = 16777216 bytes, built with the same formula as the test's copy, so the
// size and hash can be checked. It then passes the echo's status and text, or the error, to
// /report.
constexpr char kEchoPage[] = R"(<!doctype html><title>echo</title><script>
const size = 16 << 20;
const body = new Uint8Array(size);
for (let i = 0; i < size; i++) body[i] = (i * 31 + (i >> 13)) & 255;
fetch('/echo', {method: 'POST', body})
  .then(r => r.text().then(t => r.status + ' ' + t))
  .catch(e => 'error ' + e)
  .then(t => fetch('/report?' + encodeURIComponent(t)));
</script>)";

quarle::shell::SchemeResponse text_response(int status, std::string_view type,
                                            std::string_view text) {
  return {status, {{"Content-Type", std::string(type)}}, {text.begin(), text.end()}};
}

// The app scheme of the echo-body mode.
void serve_echo(const AppHandle& handle, quarle::shell::SchemeRequest request,
                quarle::shell::SchemeResponder responder) {
  const std::string_view origin = "quarle://localhost";
  const std::string path = request.uri.substr(std::min(request.uri.size(), origin.size()));
  if (path == "/index.html") {
    responder.respond(text_response(200, "text/html", kEchoPage));
  } else if (path == "/echo") {
    // The 16 MiB body is hashed on a spawned task, not in the scheme handler. The body is moved
    // into the task, and the responder is copied so the task can answer later.
    handle.spawn([body = std::move(request.body), responder]() mutable {
      quarle::util::CPtr<GChecksum, g_checksum_free> sha(g_checksum_new(G_CHECKSUM_SHA256));
      g_checksum_update(sha.get(), body.data(), gssize(body.size()));
      responder.respond(text_response(
          200, "text/plain", std::to_string(body.size()) + " " + g_checksum_get_string(sha.get())));
    });
  } else if (path.starts_with("/report?")) {
    // The offset 8 skips "/report?", which has 8 characters, and the rest is percent-decoded.
    quarle::util::GCharPtr text(g_uri_unescape_string(path.c_str() + 8, nullptr));
    say(std::string("report ") + (text ? text.get() : "?"));
    responder.respond(text_response(200, "text/plain", ""));
    // The exit comes after the response, which is the last thing the page needs.
    handle.exit(0);
  } else {
    responder.respond(text_response(404, "text/plain", "not found"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument, the probe waits for its window to be closed.
  const std::string mode = argc > 1 ? argv[1] : "close";
  const bool relaunched = std::getenv("QUARLE_PROBE_RELAUNCHED") != nullptr;
  say(std::string("start") + (relaunched ? " relaunched" : "") +
      " args=" + std::to_string(argc - 1));

  auto app = quarle::shell::Application::create();
  app.register_service(std::make_unique<Recorder>("first"));
  // Only "updater" fails in fail-service mode, so "setup last" and the setup step never print.
  app.register_service(std::make_unique<Recorder>("updater", mode == "fail-service"));
  app.register_service(std::make_unique<Recorder>("last"));
  auto meeting = std::make_shared<ExitMeeting>();
  if (mode == "echo-body") {
    app.handle().register_uri_scheme("quarle",
                                     [handle = app.handle()](auto request, auto responder) {
                                       serve_echo(handle, std::move(request), std::move(responder));
                                     });
  }
  if (mode == "busy-exit") app.register_service(std::make_unique<ExitWatcher>(meeting));
  app.set_setup([&](AppHandle& handle) -> quarle::util::Result<void> {
    say("setup-step");
    if (mode == "fail-setup") return quarle::util::fail("boom");
    quarle::config::WindowDefinition window;
    window.label = "probe";
    window.title = "Shell probe";
    window.url = mode == "echo-body" ? "quarle://localhost/index.html" : "about:blank";
    window.inner_size = {400, 300};
    const auto data = std::filesystem::path(std::getenv("HOME")) / "probe-data";
    std::filesystem::create_directories(data);
    if (auto made = handle.create_window(window, {data, {}}); !made) {
      return std::unexpected(made.error());
    }
    say("window-created");
    if (mode == "exit") {
      // With no code argument, atoi("0") gives an exit code of 0.
      const int code = std::atoi(argc > 2 ? argv[2] : "0");
      handle.spawn([handle, code] { handle.exit(code); });
    } else if (mode == "relaunch" && !relaunched) {
      // The variable is inherited by the relaunched process, which then prints "start relaunched"
      // and takes the branch that exits once its window is up.
      setenv("QUARLE_PROBE_RELAUNCHED", "1", 1);
      handle.spawn([handle] { handle.request_relaunch(); });
    } else if (mode == "relaunch") {
      handle.exit(0);
    } else if (mode == "busy-exit") {
      start_busy_tasks(handle, meeting);
    }
    return {};
  });
  if (auto built = app.build(quarle::config::build_product_config()); !built) {
    say("build failed: " + built.error().message);
    return 3;
  }
  app.run();
}
