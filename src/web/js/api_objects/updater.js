// The updater object of the API global. The program updates itself from native code; pages are
// granted none of these commands, so every call is refused.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const { invoke, Channel, Resource } = api.core;

  // An offered update, held by native code.
  class Update extends Resource {
    constructor(metadata) {
      super(metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }

    async download(onEvent, options) {
      return invoke('plugin:updater|download', {
        onEvent: new Channel(onEvent),
        rid: this.rid,
        ...options,
      });
    }

    async install() {
      return invoke('plugin:updater|install', { rid: this.rid });
    }

    async downloadAndInstall(onEvent, options) {
      return invoke('plugin:updater|download_and_install', {
        onEvent: new Channel(onEvent),
        rid: this.rid,
        ...options,
      });
    }
  }

  const updater = {
    Update,
    // Resolves to an Update, or null when there is none.
    async check(options) {
      const metadata = await invoke('plugin:updater|check', { ...options });
      return metadata ? new Update(metadata) : null;
    },
  };

  Object.defineProperty(api, 'updater', { value: Object.freeze(updater), enumerable: true });
})();
