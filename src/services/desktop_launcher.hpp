#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/application.hpp"
#include "util/error.hpp"

namespace quarle::services {

// Hands a URL or a path to the desktop: the named program alone, or else the first of the
// desktop's opener programs that works. A launcher counts as working when it exits cleanly
// within 250 ms of its start or is still running then; the call never waits any longer.
// Checks nothing about the target: that belongs to the callers.
util::Result<void> open_with_desktop(std::string_view target,
                                     std::optional<std::string_view> program = std::nullopt);

// Receives the outcome of a launch on the main thread.
using LaunchDone = std::function<void(util::Result<void>)>;

// The same launch, run on the application's worker pool so the calling (main) thread never
// waits for a launcher; `done`, when given, gets the outcome on the main thread.
void open_with_desktop_async(const shell::AppHandle& app, std::string target,
                             std::optional<std::string> program = std::nullopt,
                             LaunchDone done = nullptr);

}  // namespace quarle::services
