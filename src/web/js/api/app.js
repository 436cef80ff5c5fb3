  // app: the application, through the shell's app service.
  const appCommand = (command, args) => invoke(`plugin:app|${command}`, args);

  namespaces.app = {
    getName: () => appCommand('name'),
    getVersion: () => appCommand('version'),
    getIdentifier: () => appCommand('identifier'),
    getQuarleVersion: () => appCommand('quarle_version'),
    getBundleType: () => appCommand('bundle_type'),
    show: () => appCommand('app_show'),
    hide: () => appCommand('app_hide'),
    setTheme: (theme) => appCommand('set_app_theme', { theme }),
    setDockVisibility: (visible) => appCommand('set_dock_visibility', { visible }),
    supportsMultipleWindows: () => appCommand('supports_multiple_windows'),
    defaultWindowIcon: async () => new Image(await appCommand('default_window_icon')),
    fetchDataStoreIdentifiers: () => appCommand('fetch_data_store_identifiers'),
    removeDataStore: (uuid) => appCommand('remove_data_store', { uuid }),
  };

