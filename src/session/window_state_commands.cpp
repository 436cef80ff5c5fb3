/*
 * Adapts the window state service to its commands: each resolves its optional flags and, for
 * restore, its window label, returning the first refusal before anything reaches the service.
 */
#include "session/window_state_commands.hpp"

namespace quarle::session {

util::Result<StateFlags> command_flags(std::optional<std::uint64_t> requested,
                                       StateFlags configured) {
  if (!requested) return configured;
  // valid_bits admits 0 to 63, so 5 selects size and maximized while 64 is refused; the cast below
  // therefore loses no bits.
  if (!StateFlags::valid_bits(*requested)) {
    return util::fail("Invalid state flags bits: " + std::to_string(*requested));
  }
  return StateFlags(static_cast<std::uint32_t>(*requested));
}

util::Result<StateWindow*> command_window(const std::string& label, const WindowLookup& lookup) {
  // An empty lookup function finds no window and gives the same refusal as an unknown label.
  StateWindow* window = lookup ? lookup(label) : nullptr;
  if (window == nullptr) return util::fail("Couldn't find window with label: " + label);
  return window;
}

util::Result<void> save_window_state_command(WindowStateService& service,
                                             std::optional<std::uint64_t> flags,
                                             const WindowLookup& lookup) {
  auto chosen = command_flags(flags, service.flags());
  if (!chosen) return std::unexpected(chosen.error());
  return service.save_window_state(*chosen, lookup);
}

util::Result<void> restore_state_command(WindowStateService& service, const std::string& label,
                                         std::optional<std::uint64_t> flags,
                                         const WindowLookup& lookup) {
  auto chosen = command_flags(flags, service.flags());
  if (!chosen) return std::unexpected(chosen.error());
  auto window = command_window(label, lookup);
  if (!window) return std::unexpected(window.error());
  // The outer dereference opens the Result, the inner one the window pointer it holds.
  return service.restore_state(**window, *chosen);
}

std::string filename_command(const WindowStateService& service) {
  return service.file_name();
}

}  // namespace quarle::session
