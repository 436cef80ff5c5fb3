// The windowState object of the API global: saving and restoring window geometry. The program
// does both from native code; pages are granted none of these commands, so every call is refused.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const invoke = api.core.invoke;

  // Each flag by name, and each name by value.
  const StateFlags = {};
  for (const [name, value] of [
    ['SIZE', 1],
    ['POSITION', 2],
    ['MAXIMIZED', 4],
    ['VISIBLE', 8],
    ['DECORATIONS', 16],
    ['FULLSCREEN', 32],
    ['ALL', 63],
  ]) {
    StateFlags[name] = value;
    StateFlags[value] = name;
  }
  Object.freeze(StateFlags);

  async function restoreState(label, flags) {
    await invoke('plugin:window-state|restore_state', { label, flags });
  }

  const windowState = {
    StateFlags,
    async filename() {
      return invoke('plugin:window-state|filename');
    },
    restoreState,
    async restoreStateCurrent(flags) {
      return restoreState(api.window.getCurrentWindow().label, flags);
    },
    async saveWindowState(flags) {
      await invoke('plugin:window-state|save_window_state', { flags });
    },
  };

  Object.defineProperty(api, 'windowState', {
    value: Object.freeze(windowState),
    enumerable: true,
  });
})();
