#include "app/services.hpp"

#include <memory>

#include "app/updater_service.hpp"

namespace quarle::app {

void register_services(shell::Application& app) {
  for (const char* name :
       {"single-instance", "window-state", "dialog", "fs", "notification", "opener"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
  app.register_service(std::make_unique<UpdaterService>());
}

}  // namespace quarle::app
