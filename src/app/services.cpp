#include "app/services.hpp"

#include <memory>

#include "services/notification_service.hpp"
#include "services/opener_service.hpp"

namespace quarle::app {

const UpdaterService& register_services(shell::Application& app) {
  for (const char* name : {"single-instance", "window-state", "dialog", "fs"}) {
    app.register_service(std::make_unique<shell::Service>(name));
  }
  app.register_service(std::make_unique<services::NotificationService>());
  app.register_service(std::make_unique<services::OpenerService>());
  auto updater = std::make_unique<UpdaterService>();
  const UpdaterService& kept = *updater;
  app.register_service(std::move(updater));
  return kept;
}

}  // namespace quarle::app
