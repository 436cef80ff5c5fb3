/*
 * Registers the program's services with the application, gives the dialog and file-system services
 * one shared scope, and returns the updater service that the application now owns.
 */
#include "app/services.hpp"

#include <memory>

#include "app/second_instance.hpp"
#include "services/dialog_service.hpp"
#include "services/fs_service.hpp"
#include "services/notification_service.hpp"
#include "services/opener_service.hpp"
#include "session/single_instance_service.hpp"
#include "session/window_state_plugin.hpp"

namespace quarle::app {

const UpdaterService& register_services(shell::Application& app) {
  // A second launch is routed to on_second_instance, which raises the existing main window.
  app.register_service(std::make_unique<session::SingleInstanceService>(on_second_instance));
  app.register_service(std::make_unique<session::WindowStatePlugin>());
  // Both grow and read the one file-system scope of the run.
  auto fs_scope = std::make_shared<services::FsScope>();
  app.register_service(std::make_unique<services::DialogService>(fs_scope));
  app.register_service(std::make_unique<services::FsService>(fs_scope));
  app.register_service(std::make_unique<services::NotificationService>());
  app.register_service(std::make_unique<services::OpenerService>());
  auto updater = std::make_unique<UpdaterService>();
  // The reference is taken before ownership moves into the application, which keeps the object
  // alive for the run.
  const UpdaterService& kept = *updater;
  app.register_service(std::move(updater));
  return kept;
}

}  // namespace quarle::app
