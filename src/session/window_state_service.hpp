#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "session/window_state.hpp"
#include "session/window_state_window.hpp"
#include "util/error.hpp"

namespace quarle::session {

struct WindowStateSettings {
  std::string file_name{kWindowStateFileName};
  StateFlags flags = StateFlags::all();
};

// Finds a live window by its label; null when there is none.
using WindowLookup = std::function<StateWindow*(std::string_view label)>;

// Remembers the windows' geometry and state between runs: the cache loaded from the state file,
// kept up to date from window events, applied to windows as they are created and written back
// by save_window_state.
//
// Window operations must run on the main thread, so restore_state, window_ready, handle_event
// and save_window_state are called there; a command arriving on a worker posts the whole call
// to the main thread rather than holding the locks while it waits for window operations.
class WindowStateService {
 public:
  // `config_dir` is the application configuration directory, none when no home directory is
  // known; `cache` is what was loaded from it.
  WindowStateService(std::optional<std::filesystem::path> config_dir, WindowStateCache cache,
                     WindowStateSettings settings = {});

  // Loads the state file from `config_dir`; a missing or faulty file gives an empty cache.
  static std::unique_ptr<WindowStateService> load(std::optional<std::filesystem::path> config_dir,
                                                  WindowStateSettings settings = {});

  StateFlags flags() const { return settings_.flags; }
  const std::string& file_name() const { return settings_.file_name; }

  // Applies the cached record to the window. With nothing saved (or only the default record) the
  // window's current state is recorded instead, and the window is shown and focused.
  util::Result<void> restore_state(StateWindow& window, StateFlags flags);

  // For a window being created: restores it (a failure leaves what was applied) and makes sure
  // the cache has an entry for it, so its events are recorded.
  void window_ready(StateWindow& window);

  // Records a window event: new sizes while the window is neither maximised nor minimised, new
  // positions (keeping the previous one) while it is not minimised, the whole state on a close
  // request. Events that arrive while a restore is being applied are not recorded.
  void handle_event(StateWindow& window, const WindowEvent& event);

  // Refreshes the entries of live windows and writes the whole cache to the state file, replacing
  // it in one step. A failed window query or file operation ends the save with its error and
  // leaves the old file as it was.
  util::Result<void> save_window_state(StateFlags flags, const WindowLookup& live_windows);

  // A copy of the cache.
  WindowStateCache snapshot() const;

 private:
  util::Result<void> restore_locked(StateWindow& window, StateFlags flags);
  // True when no restore is being applied at this moment.
  bool not_restoring();

  std::optional<std::filesystem::path> config_dir_;
  WindowStateSettings settings_;
  // Held while a restore is applied; taken before cache_mutex_. A semaphore rather than a mutex,
  // so that an event handled on the restoring thread itself can test it safely.
  std::binary_semaphore restoring_lock_{1};
  mutable std::mutex cache_mutex_;
  WindowStateCache cache_;
};

}  // namespace quarle::session
