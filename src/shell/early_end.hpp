#pragma once

#include "shell/application.hpp"

namespace quarle::shell {

// Ends the process before its event loop has run (a launch that handed over to another
// instance): releases the application's resources, then exits with `code` without running exit
// handlers, as the ordinary end does. No run event is delivered.
[[noreturn]] void end_before_loop(const AppHandle& app, int code);

}  // namespace quarle::shell
