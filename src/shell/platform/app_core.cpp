#include "shell/platform/app_core.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "shell/main_thread.hpp"
#include "shell/platform/process_end.hpp"
#include "shell/platform/web_context.hpp"
#include "util/exit_gate.hpp"

namespace quarle::shell {

AppCore::AppCore(std::string key) : invoke_key(std::move(key)) {}
AppCore::~AppCore() = default;

void AppCore::register_uri_scheme(std::string scheme, SchemeHandler handler) {
  if (web_context_) web_context_->register_scheme(scheme, handler);
  schemes.emplace_back(std::move(scheme), std::move(handler));
}

util::Result<WebContext*> AppCore::web_context(const WebViewOptions& options) {
  if (web_context_) {
    if (web_context_->options().data_directory != options.data_directory) {
      return util::fail("the web data directory is already " +
                        web_context_->options().data_directory.string());
    }
    return web_context_.get();
  }
  WebContextOptions o;
  o.data_directory = options.data_directory;
  o.automation_allowed = automation_allowed_by_environment();
  if (config) {
    o.application_name = config->product_name;
    o.version_major = config->version_parts.major;
    o.version_minor = config->version_parts.minor;
    o.version_patch = config->version_parts.patch;
  }
  web_context_ = std::make_unique<WebContext>(std::move(o));
  for (const auto& [scheme, handler] : schemes) web_context_->register_scheme(scheme, handler);
  return web_context_.get();
}

void AppCore::spawn(std::function<void()> task) {
  std::lock_guard lock(workers_mutex_);
  if (workers_stopped_) return;
  if (!workers_) {
    // Long tasks (downloads, watched launchers, commands awaiting a dialog) each hold a thread;
    // the pool grows past its core so that they never hold up the others.
    workers_ = std::make_unique<WorkerPool>(std::max(2U, std::thread::hardware_concurrency()), 64);
  }
  workers_->submit(std::move(task));
}

void AppCore::stop_workers() {
  std::lock_guard lock(workers_mutex_);
  workers_stopped_ = true;
  // Tasks still running (a download, a launcher's watch, a sleep) are not waited for: they end
  // with the process. The pool object stays, so nothing they reach is freed.
  if (workers_) workers_->shutdown(std::chrono::milliseconds(0));
}

Window* AppCore::find_window(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

util::Result<Window*> AppCore::create_window(const config::WindowDefinition& definition,
                                             const WebViewOptions& options) {
  if (windows_.contains(definition.label)) {
    return util::fail("a window with label `" + definition.label + "` already exists");
  }
  auto context = web_context(options);
  if (!context) return std::unexpected(context.error());
  auto window = Window::build(*this, **context, definition, options);
  Window* raw = window.get();
  windows_.emplace(definition.label, std::move(window));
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
  // From here on no posted work runs and no background task starts.
  stop_posting_to_main();
  stop_workers();
  // Work that must not be cut off (replacing the program file) finishes first; none starts now.
  util::exit_gate().close();
  deliver(RunEvent::Exit);
  // Release what the application holds: windows first, then the web context, then resources.
  windows_.clear();
  web_context_.reset();
  resources.clear();
  if (relaunch_requested) {
    if (auto ok = start_relaunch(relaunch_target); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    }
    code = 0;
  }
  end_process_now(code);
}

}  // namespace quarle::shell
