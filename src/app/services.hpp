#pragma once

#include "app/updater_service.hpp"
#include "shell/application.hpp"

namespace quarle::app {

// Registers the program's services in their fixed order; single-instance comes first so that a
// second launch is caught before anything else starts. The application keeps the updater
// service, returned for the update check, for the whole run.
const UpdaterService& register_services(shell::Application& app);

}  // namespace quarle::app
