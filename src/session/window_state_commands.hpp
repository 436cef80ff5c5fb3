#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/window_state.hpp"
#include "session/window_state_service.hpp"
#include "util/error.hpp"

namespace quarle::session {

// The `flags` argument of the state commands: absent means the configured flags; bits beyond
// the six known ones are refused with "Invalid state flags bits: " + the value.
util::Result<StateFlags> command_flags(std::optional<std::uint64_t> requested,
                                       StateFlags configured);

// The window a command names; an unknown label is refused with
// "Couldn't find window with label: " + the label.
util::Result<StateWindow*> command_window(const std::string& label, const WindowLookup& lookup);

// "save_window_state": refreshes the cache from the live windows and writes the file.
util::Result<void> save_window_state_command(WindowStateService& service,
                                             std::optional<std::uint64_t> flags,
                                             const WindowLookup& lookup);

// "restore_state": applies the cached record to the labelled window.
util::Result<void> restore_state_command(WindowStateService& service, const std::string& label,
                                         std::optional<std::uint64_t> flags,
                                         const WindowLookup& lookup);

// "filename": the state file's name.
std::string filename_command(const WindowStateService& service);

}  // namespace quarle::session
