/*
 * Keeps the window state cache and moves it between windows and the state file. load reads the
 * file once. window_ready restores each new window and makes sure it has an entry. handle_event
 * then updates that entry from resize, move and close events, and save_window_state refreshes live
 * windows and writes the cache. Every cache access holds cache_mutex_. A restore also holds
 * restoring_lock_, which handle_event tests so that the moves and resizes a restore causes are not
 * recorded.
 */
#include "session/window_state_service.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "session/window_state_file.hpp"
#include "session/window_state_refresh.hpp"
#include "session/window_state_restore.hpp"
#include "session/window_state_writer.hpp"

namespace quarle::session {

WindowStateService::WindowStateService(std::optional<std::filesystem::path> config_dir,
                                       WindowStateCache cache, WindowStateSettings settings)
    : config_dir_(std::move(config_dir)),
      settings_(std::move(settings)),
      cache_(std::move(cache)) {}

std::unique_ptr<WindowStateService> WindowStateService::load(
    std::optional<std::filesystem::path> config_dir, WindowStateSettings settings) {
  WindowStateCache cache;
  // With no directory the cache starts empty, and every later save fails.
  if (config_dir) cache = load_window_state_file(*config_dir / settings.file_name);
  return std::make_unique<WindowStateService>(std::move(config_dir), std::move(cache),
                                              std::move(settings));
}

util::Result<void> WindowStateService::restore_state(StateWindow& window, StateFlags flags) {
  // A second concurrent restore waits here until the first releases the permit.
  restoring_lock_.acquire();
  auto result = restore_locked(window, flags);
  restoring_lock_.release();
  return result;
}

util::Result<void> WindowStateService::restore_locked(StateWindow& window, StateFlags flags) {
  std::lock_guard lock(cache_mutex_);
  const auto it = cache_.find(window.label());
  // An entry holding only the default record is treated like no entry, and the window's current
  // state is captured below instead.
  if (it != cache_.end() && !it->second.is_default()) {
    std::vector<MonitorArea> monitors;
    if (flags.has(StateFlags::kPosition) && window.positions_known()) {
      auto listed = window.monitors();
      if (!listed) return std::unexpected(listed.error());
      monitors = std::move(*listed);
    }
    const auto ops = plan_restore(it->second, flags, monitors, window.positions_known());
    auto applied = apply_operations(window, ops);
    // A window restored maximised was placed at its previous place before maximising: that is
    // its place now, so the move that maximising reports keeps it in prev_x/prev_y.
    if (applied && it->second.maximized && flags.has(StateFlags::kPosition) &&
        window.positions_known()) {
      it->second.x = it->second.prev_x;
      it->second.y = it->second.prev_y;
    }
    return applied;
  }

  auto current = capture_window_state(window, flags);
  if (!current) return std::unexpected(current.error());
  cache_.insert_or_assign(window.label(), *current);
  if (flags.has(StateFlags::kVisible)) {
    // A failed show skips the focus, and the captured record stays in the cache either way.
    if (auto shown = window.show(); !shown) return shown;
    return window.focus();
  }
  return {};
}

void WindowStateService::window_ready(StateWindow& window) {
  // A restore that fails leaves the window as far as it got; nothing to report.
  (void)restore_state(window, settings_.flags);  // NOLINT(bugprone-unused-return-value)
  std::lock_guard lock(cache_mutex_);
  // try_emplace adds a default entry only when the restore left none, for example when capturing
  // failed. It never overwrites a restored or captured record.
  cache_.try_emplace(window.label());
}

bool WindowStateService::not_restoring() {
  // Taking the permit and returning it at once only probes it; the probe fails while restore_state
  // holds the permit.
  if (!restoring_lock_.try_acquire()) return false;
  restoring_lock_.release();
  return true;
}

void WindowStateService::handle_event(StateWindow& window, const WindowEvent& event) {
  const StateFlags flags = settings_.flags;
  if (const auto* resized = std::get_if<WindowResized>(&event)) {
    if (!flags.has(StateFlags::kSize) || !not_restoring()) return;
    // A failed query counts as "no".
    if (window.is_maximized().value_or(false) || window.is_minimized().value_or(false)) return;
    std::lock_guard lock(cache_mutex_);
    if (const auto it = cache_.find(window.label()); it != cache_.end()) {
      it->second.width = resized->size.width;
      it->second.height = resized->size.height;
    }
  } else if (const auto* moved = std::get_if<WindowMoved>(&event)) {
    // Where the compositor owns positions, a reported one is not the window's place.
    if (!flags.has(StateFlags::kPosition) || !window.positions_known() || !not_restoring()) {
      return;
    }
    if (window.is_minimized().value_or(false)) return;
    std::lock_guard lock(cache_mutex_);
    if (const auto it = cache_.find(window.label()); it != cache_.end()) {
      // Example: a window at x 100 moving to 200 gives prev_x 100 and x 200, so the place before a
      // maximise's move stays in prev_x.
      it->second.prev_x = it->second.x;
      it->second.prev_y = it->second.y;
      it->second.x = moved->position.x;
      it->second.y = moved->position.y;
    }
  } else if (std::holds_alternative<WindowCloseRequested>(event)) {
    std::lock_guard lock(cache_mutex_);
    if (const auto it = cache_.find(window.label()); it != cache_.end()) {
      // The close goes ahead whatever the refresh found.
      (void)refresh_from_window(window, it->second, flags);  // NOLINT(bugprone-unused-return-value)
    }
  }
}

util::Result<void> WindowStateService::save_window_state(StateFlags flags,
                                                         const WindowLookup& live_windows) {
  if (!config_dir_) return util::fail("no home directory to keep the window state in");
  std::lock_guard lock(cache_mutex_);
  // Windows that are no longer live keep their cached record, and it is still written.
  for (auto& [label, record] : cache_) {
    StateWindow* window = live_windows ? live_windows(label) : nullptr;
    if (window == nullptr) continue;
    // One failed query abandons the save before the file is written, and records refreshed before
    // it keep their new values.
    if (auto refreshed = refresh_from_window(*window, record, flags); !refreshed) {
      return refreshed;
    }
  }
  return replace_file(*config_dir_ / settings_.file_name, format_window_state(cache_));
}

WindowStateCache WindowStateService::snapshot() const {
  std::lock_guard lock(cache_mutex_);
  return cache_;
}

}  // namespace quarle::session
