#include "app/services.hpp"

#include <memory>

#include "app/second_instance.hpp"
#include "session/single_instance_service.hpp"
#include "session/window_state_plugin.hpp"

namespace quarle::app {

const UpdaterService& register_services(shell::Application& app) {
  app.register_service(std::make_unique<session::SingleInstanceService>(on_second_instance));
  app.register_service(std::make_unique<session::WindowStatePlugin>());
  for (const char* name : {"dialog", "fs", "notification", "opener"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
  auto updater = std::make_unique<UpdaterService>();
  const UpdaterService& kept = *updater;
  app.register_service(std::move(updater));
  return kept;
}

}  // namespace quarle::app
