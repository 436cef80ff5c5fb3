#include "app/services.hpp"

#include <memory>

#include "app/second_instance.hpp"
#include "config/page_script_texts.hpp"
#include "services/notification_service.hpp"
#include "services/opener_service.hpp"
#include "session/single_instance_service.hpp"
#include "session/window_state_plugin.hpp"
#include "shell/scripted_service.hpp"

namespace quarle::app {

const UpdaterService& register_services(shell::Application& app) {
  app.register_service(std::make_unique<session::SingleInstanceService>(on_second_instance));
  app.register_service(std::make_unique<session::WindowStatePlugin>());
  // Its page script: alert and confirm.
  app.register_service(
      std::make_unique<shell::ScriptedService>("dialog", config::page_js::dialog_page()));
  app.register_service(std::make_unique<shell::Service>("fs"));
  app.register_service(std::make_unique<services::NotificationService>());
  app.register_service(std::make_unique<services::OpenerService>());
  auto updater = std::make_unique<UpdaterService>();
  const UpdaterService& kept = *updater;
  app.register_service(std::move(updater));
  return kept;
}

}  // namespace quarle::app
