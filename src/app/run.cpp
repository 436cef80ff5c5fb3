#include "app/run.hpp"

#include <optional>

#include "app/context.hpp"
#include "app/main_window.hpp"
#include "app/services.hpp"
#include "app/update_flow.hpp"
#include "shell/application.hpp"
#include "shell/fatal.hpp"
#include "shell/rendering_path.hpp"
#include "shell/stack_thread.hpp"
#include "shell/web_sandbox.hpp"
#include "web/app_origin.hpp"
#include "web/app_scheme.hpp"
#include "web/bridge.hpp"

namespace quarle::app {
namespace {

constexpr std::size_t kContextStack = std::size_t{8} << 20;  // 8 MiB

// Runs once the loop is ready: the main window, then the update check in the background.
util::Result<void> setup(shell::AppHandle& app, const UpdaterService& updater) {
  if (auto ok = create_main_window(app); !ok) return ok;
  start_update_check(app, updater);
  return {};
}

}  // namespace

void run() {
  // Before GTK starts: it reads the rendering variables once.
  shell::choose_rendering_path();
  // Runs while GTK starts; the first page load takes its answer.
  shell::start_sandbox_check();
  auto app = shell::Application::create();
  const UpdaterService& updater = register_services(app);
  app.set_setup([&updater](shell::AppHandle& handle) { return setup(handle, updater); });

  std::optional<util::Result<Context>> built;
  if (!shell::run_on_thread_with_stack(kContextStack, [&] { built.emplace(build_context()); })) {
    shell::fatal("unable to create thread with 8MiB stack");
  }
  if (!built || !*built) {
    shell::fatal("the generated context failed during creation" +
                 (built ? ": " + built->error().message : std::string()));
  }
  auto& context = **built;

  const std::string product = context.config.product_name;
  web::install_bridge(app, {context.permissions, context.config.page_api_scripts, {}});
  auto scheme_data = std::make_shared<const web::AppSchemeData>(
      web::AppSchemeData{context.assets, context.config.security});
  if (auto ok = app.build(std::move(context.config)); !ok) {
    shell::fatal("error while running " + product + ": " + ok.error().message);
  }

  // The program's own pages, for every web view; responses are built on the worker pool.
  auto handle = app.handle();
  handle.register_uri_scheme(
      std::string(web::kAppScheme),
      web::make_app_scheme_handler(std::move(scheme_data),
                                   [handle](auto task) { handle.spawn(std::move(task)); }));
  app.run();
}

}  // namespace quarle::app
