// The opener object of the API global: web, mail and telephone addresses, and paths under the
// home folder, opened with the desktop's handler or a named program.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const invoke = api.core.invoke;

  const opener = {
    async openUrl(url, openWith) {
      return invoke('plugin:opener|open_url', { url: String(url), with: openWith });
    },
    async openPath(path, openWith) {
      return invoke('plugin:opener|open_path', { path: String(path), with: openWith });
    },
    // Not granted to pages.
    async revealItemInDir(path) {
      return invoke('plugin:opener|reveal_item_in_dir', { paths: [].concat(path) });
    },
  };

  Object.defineProperty(api, 'opener', { value: Object.freeze(opener), enumerable: true });
})();
