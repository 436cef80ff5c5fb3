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
#include "shell/relaunch.hpp"
#include "shell/resource_table.hpp"
#include "shell/service.hpp"
#include "shell/window.hpp"
#include "shell/worker_pool.hpp"

namespace quarle::shell {

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  explicit AppCore(std::string key) : invoke_key(std::move(key)) {}

  std::string invoke_key;
  std::optional<config::ProductConfig> config;
  std::vector<std::unique_ptr<Service>> services;
  SetupStep setup;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  ResourceTable resources;
  EventLoop loop;
  RelaunchTarget relaunch_target = capture_relaunch_target();
  bool relaunch_requested = false;

  AppHandle handle() { return AppHandle(shared_from_this()); }
  WorkerPool& workers();
  void release_workers();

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
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::mutex workers_mutex_;
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace quarle::shell
