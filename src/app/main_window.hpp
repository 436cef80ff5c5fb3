#pragma once

#include "config/window_definition.hpp"
#include "shell/application.hpp"
#include "util/error.hpp"

namespace quarle::app {

inline constexpr char kMainWindowLabel[] = "main";

// The main window's fixed definition.
config::WindowDefinition main_window_definition(const config::ProductConfig& config);

// Builds the main window and its web view and registers it under "main".
util::Result<void> create_main_window(shell::AppHandle& app);

}  // namespace quarle::app
