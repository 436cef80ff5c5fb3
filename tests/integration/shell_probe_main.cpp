// A small program built on the shell alone, with services that report every hook on standard
// output, so the integration tests can watch the application's life from outside:
//
//   shell_probe exit CODE | close | relaunch | fail-setup | fail-service

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
    }
    return {};
  });
  if (auto built = app.build(quarle::config::build_product_config()); !built) {
    say("build failed: " + built.error().message);
    return 3;
  }
  app.run();
}
