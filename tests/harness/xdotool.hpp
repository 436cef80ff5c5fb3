#pragma once

// Input as a user gives it: pointer moves, clicks and key presses through the X server's test
// extension, by way of the xdotool program.

#include <string>
#include <vector>

#include "harness/x11.hpp"
#include "util/error.hpp"

namespace quarle::harness {

// Runs xdotool with `args` on the current display; fails unless it exits with 0.
util::Result<void> xdotool(std::vector<std::string> args);

// A click of the first button at a point of the root window.
util::Result<void> click_at(int x, int y);
// Gives `window` the keyboard focus, then presses `keys` (xdotool key names) one after another.
util::Result<void> press_keys(XWindowId window, const std::vector<std::string>& keys);
// Gives `window` the keyboard focus, then types `text` character by character.
util::Result<void> type_text(XWindowId window, const std::string& text);

}  // namespace quarle::harness
