// The dialog object of the API global: the desktop's open and save choosers, and message
// dialogs.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const invoke = api.core.invoke;

  // Message dialogs: the options may be a title text or a record.
  function messageArgs(message, options, buttons) {
    const record = typeof options === 'string' ? { title: options } : { ...options };
    return { ...record, message: String(message), buttons: record.buttons || buttons };
  }

  const dialog = {
    // Resolves to null (cancelled), a path, or a list of paths (with `multiple`).
    async open(options = {}) {
      return invoke('plugin:dialog|open', { options });
    },
    // Resolves to null (cancelled) or the chosen path.
    async save(options = {}) {
      return invoke('plugin:dialog|save', { options });
    },
    async message(message, options) {
      return invoke('plugin:dialog|message', messageArgs(message, options, 'Ok'));
    },
    async ask(message, options) {
      return (await invoke('plugin:dialog|message', messageArgs(message, options, 'YesNo'))) ===
        'Yes';
    },
    async confirm(message, options) {
      return (
        (await invoke('plugin:dialog|message', messageArgs(message, options, 'OkCancel'))) === 'Ok'
      );
    },
  };

  Object.defineProperty(api, 'dialog', { value: Object.freeze(dialog), enumerable: true });
})();
