#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/product_config.hpp"
#include "config/window_definition.hpp"
#include "shell/page_bridge.hpp"
#include "shell/resource_table.hpp"
#include "shell/service.hpp"
#include "shell/uri_scheme.hpp"
#include "shell/window.hpp"
#include "util/error.hpp"

namespace quarle::shell {

class AppCore;

// A cheap, copyable handle on the running application; safe to keep on any thread. Methods
// marked "main thread" abort when called elsewhere.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const config::ProductConfig& config() const;
  // The per-run invoke key; never print or store it.
  const std::string& invoke_key() const;
  // Resources of the application, released when the process ends.
  ResourceTable& resources() const;

  // Runs `work` on the main thread, later; dropped once the exit sequence has begun.
  void post(std::function<void()> work) const;
  // Runs `task` on the worker pool, which is created on first use. Once the exit sequence has
  // begun, the task is dropped; a running task is not waited for, so a task holds what it uses
  // by shared ownership (a copy of the handle, shared data).
  void spawn(std::function<void()> task) const;
  // Ends the event loop with `code` (from any thread).
  void exit(int code) const;
  // Ends the event loop for a relaunch: after the exit clean-up the program starts again with
  // the arguments it was started with (from any thread).
  void request_relaunch() const;

  // The services in registration order: the program's, the shell's built-in ones, then the
  // bridge's. Fixed once the application is built; readable from any thread after that.
  const std::vector<std::unique_ptr<Service>>& services() const;
  // The service with this name, or null.
  Service* service(std::string_view name) const;

  // Main thread: serves `scheme` to every web view of the application with `handler`.
  void register_uri_scheme(std::string scheme, SchemeHandler handler) const;

  // Main thread: the window with this label, or null.
  Window* window(std::string_view label) const;
  // Main thread: builds a window and its web view, runs the services' window-ready hooks, shows
  // the window and loads its first document.
  util::Result<Window*> create_window(const config::WindowDefinition& definition,
                                      const WebViewOptions& options) const;

 private:
  std::shared_ptr<AppCore> core_;
};

using SetupStep = std::function<util::Result<void>(AppHandle&)>;

// The application under construction and, once built, running.
class Application {
 public:
  // With the shell's defaults: a fresh invoke key (fatal if the random source fails).
  static Application create();

  // In the order given: initialisation, window-ready and run-event hooks follow it.
  void register_service(std::unique_ptr<Service> service);
  // Runs once when the event loop reports Ready.
  void set_setup(SetupStep step);
  // The page bridge: its scheme, script messages, page scripts and services.
  void set_bridge(std::shared_ptr<PageBridge> bridge);

  // Initialises GTK (fatal without a display), adds the shell's built-in services and the
  // bridge's after the registered ones, registers the bridge's scheme, and then initialises
  // every service in that order. The error names the service whose initialisation failed.
  util::Result<void> build(config::ProductConfig config);

  // Runs the event loop, then the exit sequence; ends the process with the loop's code.
  [[noreturn]] void run();

  AppHandle handle() const { return AppHandle(core_); }

 private:
  explicit Application(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

}  // namespace quarle::shell
