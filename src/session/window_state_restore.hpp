#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "session/window_state.hpp"
#include "session/window_state_window.hpp"
#include "util/error.hpp"

namespace quarle::session {

// The steps of applying a saved record to a window, in the order they are carried out.
struct SetDecorations {
  bool decorated = true;
  bool operator==(const SetDecorations&) const = default;
};
struct SetPosition {
  PhysicalPosition position;
  bool operator==(const SetPosition&) const = default;
};
struct SetSize {
  PhysicalSize size;
  bool operator==(const SetSize&) const = default;
};
struct Maximize {
  bool operator==(const Maximize&) const = default;
};
struct SetFullscreen {
  bool fullscreen = false;
  bool operator==(const SetFullscreen&) const = default;
};
struct Show {
  bool operator==(const Show&) const = default;
};
struct Focus {
  bool operator==(const Focus&) const = default;
};
using WindowOperation =
    std::variant<SetDecorations, SetPosition, SetSize, Maximize, SetFullscreen, Show, Focus>;

// Where a restored window goes: its saved corner (the one from before maximising when it was
// maximised), provided one of the window's four corners lies on a monitor; none leaves the
// placement to the window manager.
std::optional<PhysicalPosition> restored_position(const SavedWindowState& record,
                                                  std::span<const MonitorArea> monitors);

// The operations that apply `record` under `flags`. Where positions are unknown (the compositor
// owns them) no position is set.
std::vector<WindowOperation> plan_restore(const SavedWindowState& record, StateFlags flags,
                                          std::span<const MonitorArea> monitors,
                                          bool positions_known);

// Carries the operations out in order; stops at the first failure with its error.
util::Result<void> apply_operations(StateWindow& window,
                                    std::span<const WindowOperation> operations);

}  // namespace quarle::session
