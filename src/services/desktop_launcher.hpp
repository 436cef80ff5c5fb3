#pragma once

#include <optional>
#include <string_view>

#include "util/error.hpp"

namespace quarle::services {

// Hands a URL or a path to the desktop: the named program alone, or else the first of the
// desktop's opener programs that works. A launcher counts as working when it exits cleanly
// within 250 ms of its start or is still running then; the call never waits any longer.
// Checks nothing about the target: that belongs to the callers.
util::Result<void> open_with_desktop(std::string_view target,
                                     std::optional<std::string_view> program = std::nullopt);

}  // namespace quarle::services
