#include "app/services.hpp"

#include <memory>

namespace quarle::app {

const UpdaterService& register_services(shell::Application& app) {
  for (const char* name :
       {"single-instance", "window-state", "dialog", "fs", "notification", "opener"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
  auto updater = std::make_unique<UpdaterService>();
  const UpdaterService& kept = *updater;
  app.register_service(std::move(updater));
  return kept;
}

}  // namespace quarle::app
