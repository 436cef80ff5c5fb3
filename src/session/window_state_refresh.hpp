#pragma once

#include "session/window_state.hpp"
#include "session/window_state_window.hpp"
#include "util/error.hpp"

namespace quarle::session {

// Reads the window's current state into `record` for the parts that `flags` choose. Size and
// position are kept while the window is maximised or minimised (they would describe the
// maximised or iconic window), a 0 x 0 size is never stored, and prev_x/prev_y are left alone.
// Stops at the first failed query with its error; what was read before stays stored.
util::Result<void> refresh_from_window(const StateWindow& window, SavedWindowState& record,
                                       StateFlags flags);

// A record describing the window as it is now, for a window with nothing saved: the default
// record with the chosen parts read from the window.
util::Result<SavedWindowState> capture_window_state(const StateWindow& window, StateFlags flags);

}  // namespace quarle::session
