/*
 * Reads window state into saved records through StateWindow queries, each of which may fail.
 * refresh_from_window updates an existing cache entry on save and on close. capture_window_state
 * builds a fresh record for a window with nothing saved. Both read only the parts the flags choose
 * and stop at the first failed query.
 */
#include "session/window_state_refresh.hpp"

namespace quarle::session {

namespace {

// Stores a successful query's value; hands a failure back.
template <typename T, typename U>
util::Result<void> store(util::Result<T> value, U& target) {
  // A failure is passed on unchanged, and target keeps its old value.
  if (!value) return std::unexpected(value.error());
  target = *value;
  return {};
}

}  // namespace

util::Result<void> refresh_from_window(const StateWindow& window, SavedWindowState& record,
                                       StateFlags flags) {
  const bool size = flags.has(StateFlags::kSize);
  const bool position = flags.has(StateFlags::kPosition);

  bool maximized = false;
  // The maximised state is read for size and position too, because it decides whether they may be
  // stored.
  if (size || position || flags.has(StateFlags::kMaximized)) {
    if (auto ok = store(window.is_maximized(), maximized); !ok) return ok;
  }
  bool minimized = false;
  if (size || position) {
    if (auto ok = store(window.is_minimized(), minimized); !ok) return ok;
  }
  if (flags.has(StateFlags::kMaximized)) record.maximized = maximized;
  if (flags.has(StateFlags::kFullscreen)) {
    if (auto ok = store(window.is_fullscreen(), record.fullscreen); !ok) return ok;
  }
  if (flags.has(StateFlags::kDecorations)) {
    if (auto ok = store(window.is_decorated(), record.decorated); !ok) return ok;
  }
  if (flags.has(StateFlags::kVisible)) {
    if (auto ok = store(window.is_visible(), record.visible); !ok) return ok;
  }
  // Example: a maximised 1920 x 1080 window leaves the record's earlier width, height, x and y
  // untouched.
  const bool settled = !maximized && !minimized;
  if (size && settled) {
    auto inner = window.inner_size();
    if (!inner) return std::unexpected(inner.error());
    // A size with either side 0 is skipped, so the last nonzero size stays recorded.
    if (inner->width != 0 && inner->height != 0) {
      record.width = inner->width;
      record.height = inner->height;
    }
  }
  if (position && settled && window.positions_known()) {
    auto outer = window.outer_position();
    if (!outer) return std::unexpected(outer.error());
    record.x = outer->x;
    record.y = outer->y;
  }
  return {};
}

util::Result<SavedWindowState> capture_window_state(const StateWindow& window, StateFlags flags) {
  SavedWindowState record;
  // Unlike the refresh, this stores size and position even when the window is maximised or the
  // size is zero, since there is no earlier value to keep.
  if (flags.has(StateFlags::kSize)) {
    auto inner = window.inner_size();
    if (!inner) return std::unexpected(inner.error());
    record.width = inner->width;
    record.height = inner->height;
  }
  if (flags.has(StateFlags::kPosition) && window.positions_known()) {
    auto outer = window.outer_position();
    if (!outer) return std::unexpected(outer.error());
    record.x = outer->x;
    record.y = outer->y;
  }
  if (flags.has(StateFlags::kMaximized)) {
    if (auto ok = store(window.is_maximized(), record.maximized); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (flags.has(StateFlags::kVisible)) {
    if (auto ok = store(window.is_visible(), record.visible); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (flags.has(StateFlags::kDecorations)) {
    if (auto ok = store(window.is_decorated(), record.decorated); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (flags.has(StateFlags::kFullscreen)) {
    if (auto ok = store(window.is_fullscreen(), record.fullscreen); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return record;
}

}  // namespace quarle::session
