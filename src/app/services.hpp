#pragma once

#include "shell/application.hpp"

namespace quarle::app {

// Registers the program's services in their fixed order; single-instance comes first so that a
// second launch is caught before anything else starts.
void register_services(shell::Application& app);

}  // namespace quarle::app
