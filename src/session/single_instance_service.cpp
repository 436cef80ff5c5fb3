/*
 * Wires single-instance handling into application setup: setup derives the names from the
 * configured identifier, wraps the program's handler as the bus callback, reads this process's
 * launch and calls start_single_instance. A won name is kept as a HeldServer among the
 * application's resources, a handed-over launch asks the shell to end with status 0 before its
 * loop, and an unprotected outcome changes nothing.
 */
#include "session/single_instance_service.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "shell/early_end.hpp"
#include "shell/resource_table.hpp"

namespace quarle::session {
namespace {

// The serving connection, held by the application: releasing it gives the name up.
class HeldServer final : public shell::Resource {
 public:
  explicit HeldServer(std::unique_ptr<SingleInstanceServer> server) : server_(std::move(server)) {}

 private:
  std::unique_ptr<SingleInstanceServer> server_;
};

}  // namespace

SingleInstanceService::SingleInstanceService(SecondInstanceHandler on_second,
                                             SingleInstanceOptions options)
    : Service("single-instance"), on_second_(std::move(on_second)), options_(std::move(options)) {}

util::Result<void> SingleInstanceService::setup(shell::AppHandle& app,
                                                const nlohmann::json& /*config*/) {
  auto names = single_instance_names(app.config().identifier);
  if (!names) return std::unexpected(names.error());
  auto callback = [app, on_second = on_second_](const std::vector<std::string>& argv,
                                                const std::string& cwd) {
    // The captured app is const inside this non-mutable lambda, so a copy supplies the non-const
    // reference the handler takes.
    shell::AppHandle handle = app;
    if (on_second) on_second(handle, argv, cwd);
  };
  auto outcome = start_single_instance(*names, std::move(callback), current_launch(), options_);
  if (!outcome) return std::unexpected(outcome.error());
  if (auto* first = std::get_if<FirstInstance>(&*outcome)) {
    app.resources().add(std::make_shared<HeldServer>(std::move(first->server)));
  } else if (std::holds_alternative<HandedOver>(*outcome)) {
    shell::end_before_loop(app, 0);
  }
  return {};
}

}  // namespace quarle::session
