#pragma once

#include <string>
#include <vector>

#include "shell/application.hpp"

namespace quarle::app {

// A later launch handed over to this instance: brings the main window back and forward, on the
// main thread. The launch's arguments and directory are not used.
void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& argv,
                        const std::string& cwd);

}  // namespace quarle::app
