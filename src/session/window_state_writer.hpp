#pragma once

#include <string>

#include "session/window_state.hpp"

namespace quarle::session {

// The state file's text: pretty-printed with two spaces per level, records' keys in their fixed
// order, labels in the cache's order, no line break after the last brace; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

}  // namespace quarle::session
