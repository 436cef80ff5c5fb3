/*
 * Turns a saved record into a list of window operations and carries them out. plan_restore chooses
 * the operations the flags call for, using restored_position to drop a saved place that no monitor
 * shows. apply_operations visits each variant and calls the matching StateWindow method, stopping
 * at the first failure.
 */
#include "session/window_state_restore.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace quarle::session {

namespace {

// True when (cx, cy) lies on the monitor; edges at x + width and y + height are outside.
bool on_monitor(std::int64_t cx, std::int64_t cy, const MonitorArea& m) {
  // The far edges are computed in 64 bits, so m.x + m.width cannot overflow. On a monitor at x 0
  // with width 1920, x 1919 is inside and 1920 is outside.
  return m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy &&
         cy < std::int64_t{m.y} + m.height;
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::optional<PhysicalPosition> restored_position(const SavedWindowState& record,
                                                  std::span<const MonitorArea> monitors) {
  // Example: a maximised record with prev_x 100, prev_y 50, width 800 and height 600 checks the
  // corners (100,50), (900,50), (100,650) and (900,650). A 1920 x 1080 monitor at 0,0 holds them,
  // giving (100,50).
  const std::int32_t px = record.maximized ? record.prev_x : record.x;
  const std::int32_t py = record.maximized ? record.prev_y : record.y;
  const std::int64_t right = std::int64_t{px} + record.width;
  const std::int64_t bottom = std::int64_t{py} + record.height;
  const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners = {
      {{px, py}, {right, py}, {px, bottom}, {right, bottom}}};
  for (const auto& monitor : monitors) {
    for (const auto& [cx, cy] : corners) {
      if (on_monitor(cx, cy, monitor)) return PhysicalPosition{px, py};
    }
  }
  // With an empty monitor list no corner can match, so no position is set.
  return std::nullopt;
}

std::vector<WindowOperation> plan_restore(const SavedWindowState& record, StateFlags flags,
                                          std::span<const MonitorArea> monitors,
                                          bool positions_known) {
  std::vector<WindowOperation> ops;
  if (flags.has(StateFlags::kDecorations)) ops.emplace_back(SetDecorations{record.decorated});
  if (flags.has(StateFlags::kPosition) && positions_known) {
    if (auto position = restored_position(record, monitors)) {
      ops.emplace_back(SetPosition{*position});
    }
  }
  if (flags.has(StateFlags::kSize)) {
    ops.emplace_back(SetSize{PhysicalSize{record.width, record.height}});
  }
  // Maximize follows SetPosition and SetSize, so the place and size set first belong to the window
  // before it is maximised.
  if (flags.has(StateFlags::kMaximized) && record.maximized) ops.emplace_back(Maximize{});
  if (flags.has(StateFlags::kFullscreen)) ops.emplace_back(SetFullscreen{record.fullscreen});
  if (flags.has(StateFlags::kVisible) && record.visible) {
    ops.emplace_back(Show{});
    ops.emplace_back(Focus{});
  }
  return ops;
}

util::Result<void> apply_operations(StateWindow& window,
                                    std::span<const WindowOperation> operations) {
  for (const auto& op : operations) {
    // Each lambda returns the window call's result, and std::visit needs every branch to return
    // the same type.
    auto done =
        std::visit(Overloaded{
                       [&](const SetDecorations& o) { return window.set_decorations(o.decorated); },
                       [&](const SetPosition& o) { return window.set_position(o.position); },
                       [&](const SetSize& o) { return window.set_size(o.size); },
                       [&](const Maximize&) { return window.maximize(); },
                       [&](const SetFullscreen& o) { return window.set_fullscreen(o.fullscreen); },
                       [&](const Show&) { return window.show(); },
                       [&](const Focus&) { return window.focus(); },
                   },
                   op);
    if (!done) return done;
  }
  return {};
}

}  // namespace quarle::session
