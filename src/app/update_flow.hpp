#pragma once

#include "app/updater_service.hpp"
#include "shell/application.hpp"

namespace quarle::app {

// The once-per-run update: asks the release host in the background and, when a newer version
// is offered, asks the user; on consent downloads, verifies and installs it and relaunches the
// program. Returns at once; failures go to standard error as one line each, never to a dialog.
void start_update_check(const shell::AppHandle& app, const UpdaterService& updater);

}  // namespace quarle::app
