#pragma once

#include <string_view>

#include "session/window_state.hpp"
#include "util/error.hpp"

namespace quarle::session {

// Reads the state file's text: a JSON object mapping labels to records. A record is an object
// with every one of the ten keys, each at most once (other keys are skipped), or an array of the
// ten values in the written order. Numbers must be integers in their field's range. Any fault
// makes the whole text an error.
util::Result<WindowStateCache> parse_window_state(std::string_view text);

}  // namespace quarle::session
