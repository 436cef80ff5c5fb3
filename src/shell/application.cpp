/*
 * Implements the public application surface on top of the shared AppCore. AppHandle copies forward
 * to that core; exit and request_relaunch reach the loop through post_to_main, and main-thread
 * methods check the calling thread first. Application expects this order: create, register
 * services, set-up and bridge, build with the configuration, then run, which never returns.
 */
#include "shell/application.hpp"

#include "shell/builtin_services.hpp"
#include "shell/event_loop.hpp"
#include "shell/fatal.hpp"
#include "shell/invoke_key.hpp"
#include "shell/main_thread.hpp"
#include "shell/platform/app_core.hpp"

namespace quarle::shell {

const config::ProductConfig& AppHandle::config() const {
  const auto& config = core_->config;
  // The record is only set by Application::build, so any earlier read ends the process.
  if (!config) fatal("the configuration record was read before the application was built");
  return *config;
}
const std::string& AppHandle::invoke_key() const {
  return core_->invoke_key;
}
ResourceTable& AppHandle::resources() const {
  return core_->resources;
}

void AppHandle::post(std::function<void()> work) const {
  post_to_main(std::move(work));
}

void AppHandle::spawn(std::function<void()> task) const {
  core_->spawn(std::move(task));
}

void AppHandle::exit(int code) const {
  // The lambda holds its own copy of the core, keeping it alive until the posted work runs.
  post_to_main([core = core_, code] { core->loop.quit(code); });
}

void AppHandle::request_relaunch() const {
  post_to_main([core = core_] {
    // Set before quit so that finish, running after loop.run returns, sees the request.
    core->relaunch_requested = true;
    core->loop.quit(kRelaunchExitCode);
  });
}

const std::vector<std::unique_ptr<Service>>& AppHandle::services() const {
  return core_->services;
}

Service* AppHandle::service(std::string_view name) const {
  // Linear search in registration order; when two services share a name, the first one is
  // returned.
  for (const auto& service : core_->services) {
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

void AppHandle::register_uri_scheme(std::string scheme, SchemeHandler handler) const {
  assert_main_thread("AppHandle::register_uri_scheme");
  core_->register_uri_scheme(std::move(scheme), std::move(handler));
}

Window* AppHandle::window(std::string_view label) const {
  assert_main_thread("AppHandle::window");
  return core_->find_window(label);
}

util::Result<Window*> AppHandle::create_window(const config::WindowDefinition& definition,
                                               const WebViewOptions& options) const {
  assert_main_thread("AppHandle::create_window");
  return core_->create_window(definition, options);
}

Application Application::create() {
  // Must run first: later assert_main_thread checks compare against the thread that created the
  // application.
  mark_main_thread();
  auto key = make_invoke_key();
  if (!key) fatal(key.error().message);
  return Application(std::make_shared<AppCore>(std::move(*key)));
}

void Application::register_service(std::unique_ptr<Service> service) {
  core_->services.push_back(std::move(service));
}

void Application::set_setup(SetupStep step) {
  core_->setup = std::move(step);
}

void Application::set_bridge(std::shared_ptr<PageBridge> bridge) {
  core_->bridge = std::move(bridge);
}

util::Result<void> Application::build(config::ProductConfig config) {
  core_->config = std::move(config);
  if (auto ok = init_toolkit(); !ok) {
    fatal("Failed to initialize gtk backend!: " + ok.error().message);
  }
  for (auto& service : make_builtin_services()) core_->services.push_back(std::move(service));
  if (const auto& bridge = core_->bridge) {
    for (auto& service : bridge->services()) core_->services.push_back(std::move(service));
    // The scheme's handler does not keep the application alive.
    core_->register_uri_scheme(
        bridge->scheme(), [weak = std::weak_ptr<AppCore>(core_), bridge](
                              SchemeRequest request, SchemeResponder responder) {
          // Once the core is gone the bridge is not called, and the request and responder are
          // simply dropped.
          if (auto core = weak.lock()) {
            bridge->handle_request(core->handle(), std::move(request), std::move(responder));
          }
        });
  }
  AppHandle app = handle();
  for (const auto& service : core_->services) {
    // Each service gets its own configuration entry. The first failing setup returns at once, so
    // services after it are never set up.
    const auto entry = app.config().plugin_config_for(service->name());
    if (auto ok = service->setup(app, entry); !ok) {
      return util::fail("failed to initialize plugin `" + service->name() +
                        "`: " + ok.error().message);
    }
  }
  return {};
}

void Application::run() {
  // Ready comes once the loop turns: the set-up step first, then the services' hooks.
  post_to_main([core = core_] {
    if (core->setup) {
      AppHandle app = core->handle();
      // A failing set-up step is fatal, and Ready is then never delivered.
      if (auto ok = core->setup(app); !ok) fatal("Failed to setup app: " + ok.error().message);
    }
    core->deliver(RunEvent::Ready);
  });
  // run returns the code of the first quit, either an exit code or kRelaunchExitCode; finish never
  // returns.
  const int code = core_->loop.run();
  core_->finish(code);
}

}  // namespace quarle::shell
