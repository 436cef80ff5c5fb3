#include "app/services.hpp"

#include <memory>

namespace quarle::app {

void register_services(shell::Application& app) {
  for (const char* name :
       {"single-instance", "window-state", "dialog", "fs", "notification", "opener", "updater"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
}

}  // namespace quarle::app
