#pragma once

// Internal to the shell: the state behind Application and AppHandle.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/product_config.hpp"
#include "shell/application.hpp"
#include "shell/event_loop.hpp"
#include "shell/page_bridge.hpp"
#include "shell/relaunch.hpp"
#include "shell/resource_table.hpp"
#include "shell/service.hpp"
#include "shell/window.hpp"
#include "shell/worker_pool.hpp"

namespace quarle::shell {

class WebContext;

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  explicit AppCore(std::string key);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  std::string invoke_key;
  std::optional<config::ProductConfig> config;
  std::vector<std::unique_ptr<Service>> services;
  SetupStep setup;
  std::shared_ptr<PageBridge> bridge;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  ResourceTable resources;
  EventLoop loop;
  RelaunchTarget relaunch_target = capture_relaunch_target();
  bool relaunch_requested = false;

  AppHandle handle() { return AppHandle(shared_from_this()); }
  // Main thread: serves `scheme` to every web view of the application.
  void register_uri_scheme(std::string scheme, SchemeHandler handler);
  // Runs `task` on the worker pool, made on first use; dropped once the pool has stopped.
  void spawn(std::function<void()> task);
  // No task starts any more; running ones are left to end with the process.
  void stop_workers();

  Window* find_window(std::string_view label) const;
  util::Result<Window*> create_window(const config::WindowDefinition& definition,
                                      const WebViewOptions& options);
  // A window's toplevel is gone: forget it; the last one gone ends the loop with 0.
  void window_destroyed(const std::string& label);
  // Asks every service's navigation hook; all must allow.
  bool services_allow_navigation(Window& window, const util::Url& url);
  // Delivers a run event to every service in registration order.
  void deliver(RunEvent event);
  // Everything that happens once the loop has ended; ends the process.
  [[noreturn]] void finish(int code);

 private:
  // The application's web context, made with its first window.
  util::Result<WebContext*> web_context(const WebViewOptions& options);

  std::unique_ptr<WebContext> web_context_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::mutex workers_mutex_;
  std::unique_ptr<WorkerPool> workers_;
  bool workers_stopped_ = false;
};

}  // namespace quarle::shell
