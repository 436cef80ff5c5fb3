/*
 * Holds the application's shared state: the label-keyed window table, a worker pool built on first
 * use, and the end-of-process sequence. create_window runs every service's window-ready hook
 * before showing the window. window_destroyed ends the loop once no window remains. finish runs
 * after the loop returns, then exits or relaunches.
 */
#include "shell/app_core.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/main_thread.hpp"

namespace quarle::shell {

WorkerPool& AppCore::workers() {
  std::lock_guard lock(workers_mutex_);
  if (!workers_)
    workers_ = std::make_unique<WorkerPool>(std::max(2U, std::thread::hardware_concurrency()));
  return *workers_;
}

void AppCore::release_workers() {
  std::unique_ptr<WorkerPool> pool;
  {
    std::lock_guard lock(workers_mutex_);
    // The pool leaves the map under the lock but is destroyed outside it, so waiting for queued
    // tasks never holds workers_mutex_.
    pool = std::move(workers_);
  }
  pool.reset();  // joins after the queued tasks
}

Window* AppCore::find_window(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

util::Result<Window*> AppCore::create_window(const config::WindowDefinition& definition,
                                             const WebViewOptions& options) {
  // A duplicate label is rejected before anything is built.
  if (windows_.contains(definition.label)) {
    return util::fail("a window with label `" + definition.label + "` already exists");
  }
  auto window = Window::build(*this, definition, options);
  Window* raw = window.get();
  windows_.emplace(definition.label, std::move(window));
  // Hooks run before show_and_load, so services see the window before its first document loads.
  for (const auto& service : services) service->window_ready(*raw);
  raw->show_and_load();
  return raw;
}

void AppCore::window_destroyed(const std::string& label) {
  windows_.erase(label);
  if (windows_.empty()) loop.quit(0);
}

bool AppCore::services_allow_navigation(Window& window, const util::Url& url) {
  return std::all_of(services.begin(), services.end(),
                     [&](const auto& service) { return service->allow_navigation(window, url); });
}

void AppCore::deliver(RunEvent event) {
  AppHandle app = handle();
  for (const auto& service : services) service->run_event(app, event);
}

void AppCore::finish(int code) {
  deliver(RunEvent::Exit);
  // Release what the application holds: windows first, then resources, then the workers.
  windows_.clear();
  resources.clear();
  release_workers();
  if (relaunch_requested) {
    if (auto ok = start_relaunch(relaunch_target); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    }
    // A relaunch exits with 0 whatever the loop's code was, even when starting the new instance
    // failed.
    std::exit(0);
  }
  std::exit(code);
}

}  // namespace quarle::shell
