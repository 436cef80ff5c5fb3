#include "app/run.hpp"

#include <optional>

#include "app/context.hpp"
#include "app/main_window.hpp"
#include "app/services.hpp"
#include "shell/application.hpp"
#include "shell/fatal.hpp"
#include "shell/stack_thread.hpp"

namespace quarle::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

util::Result<void> setup(shell::AppHandle& app) {
  if (auto ok = create_main_window(app); !ok) return ok;
  return {};
}

}  // namespace

void run() {
  auto app = shell::Application::create();
  register_services(app);
  app.set_setup(setup);

  std::optional<Context> context;
  if (!shell::run_on_thread_with_stack(kContextStack, [&] { context.emplace(build_context()); })) {
    shell::fatal("unable to create thread with 8MiB stack");
  }
  if (!context) shell::fatal("the generated context failed during creation");

  const std::string product = context->config.product_name;
  if (auto ok = app.build(std::move(context->config)); !ok) {
    shell::fatal("error while running " + product + ": " + ok.error().message);
  }
  app.run();
}

}  // namespace quarle::app
