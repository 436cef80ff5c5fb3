// A small program built on the shell alone, with services that report every hook on standard
// output, so the integration tests can watch the application's life from outside:
//
//   shell_probe exit CODE | close | relaunch | fail-setup | fail-service | busy-exit
//
// busy-exit: a task that sleeps for a minute is running when the window closes, and a second
// task posts to the main thread and spawns once the Exit event has begun.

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

namespace {

using quarle::shell::AppHandle;
using quarle::shell::RunEvent;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Recorder : public quarle::shell::Service {
 public:
  Recorder(std::string name, bool fail = false) : Service(std::move(name)), fail_(fail) {}

  quarle::util::Result<void> setup(AppHandle& /*app*/, const nlohmann::json& config) override {
    say("setup " + name() + " " + config.dump());
    if (fail_) return quarle::util::fail("no luck");
    return {};
  }
  void window_ready(quarle::shell::Window& window) override {
    say("window-ready " + name() + " " + window.label());
  }
  void run_event(AppHandle& /*app*/, RunEvent event) override {
    say("event " + name() + " " + (event == RunEvent::Ready ? "ready" : "exit"));
  }

 private:
  bool fail_;
};

// Lets a task wait for the Exit event, and the Exit hook wait until that task has acted.
struct ExitMeeting {
  std::mutex mutex;
  std::condition_variable changed;
  bool exiting = false;
  bool acted = false;
};

class ExitWatcher : public quarle::shell::Service {
 public:
  explicit ExitWatcher(std::shared_ptr<ExitMeeting> meeting)
      : Service("exit-watcher"), meeting_(std::move(meeting)) {}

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
  handle.spawn([handle, meeting] {
    std::unique_lock lock(meeting->mutex);
    meeting->changed.wait(lock, [&] { return meeting->exiting; });
    handle.post([] { say("late post ran"); });
    handle.spawn([] { say("late task ran"); });
    meeting->acted = true;
    meeting->changed.notify_all();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "close";
  const bool relaunched = std::getenv("QUARLE_PROBE_RELAUNCHED") != nullptr;
  say(std::string("start") + (relaunched ? " relaunched" : "") +
      " args=" + std::to_string(argc - 1));

  auto app = quarle::shell::Application::create();
  app.register_service(std::make_unique<Recorder>("first"));
  app.register_service(std::make_unique<Recorder>("updater", mode == "fail-service"));
  app.register_service(std::make_unique<Recorder>("last"));
  auto meeting = std::make_shared<ExitMeeting>();
  if (mode == "busy-exit") app.register_service(std::make_unique<ExitWatcher>(meeting));
  app.set_setup([&](AppHandle& handle) -> quarle::util::Result<void> {
    say("setup-step");
    if (mode == "fail-setup") return quarle::util::fail("boom");
    quarle::config::WindowDefinition window;
    window.label = "probe";
    window.title = "Shell probe";
    window.url = "about:blank";
    window.inner_size = {400, 300};
    const auto data = std::filesystem::path(std::getenv("HOME")) / "probe-data";
    std::filesystem::create_directories(data);
    if (auto made = handle.create_window(window, {data, {}}); !made) {
      return std::unexpected(made.error());
    }
    say("window-created");
    if (mode == "exit") {
      const int code = std::atoi(argc > 2 ? argv[2] : "0");
      handle.spawn([handle, code] { handle.exit(code); });
    } else if (mode == "relaunch" && !relaunched) {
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
