  // core: the bridge's functions, channels, plug-in listeners and native resources.
  const Channel = makeChannelClass(internals);

  function transformCallback(callback, once = false) {
    return internals.transformCallback(callback, once);
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }

    async unregister() {
      return invoke(`plugin:${this.plugin}|remove_listener`, {
        event: this.event,
        channelId: this.channelId,
      });
    }
  }

  async function addPluginListener(plugin, event, handler) {
    const channel = new Channel(handler);
    try {
      await invoke(`plugin:${plugin}|register_listener`, { event, handler: channel });
    } catch (first) {
      try {
        await invoke(`plugin:${plugin}|registerListener`, { event, handler: channel });
      } catch (error) {
        internals.unregisterCallback(channel.id);
        throw error;
      }
    }
    return new PluginListener(plugin, event, channel.id);
  }

  async function checkPermissions(plugin) {
    return invoke(`plugin:${plugin}|check_permissions`);
  }

  async function requestPermissions(plugin) {
    return invoke(`plugin:${plugin}|request_permissions`);
  }

  // A handle to something native code keeps for the page, named by its resource id.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    async close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  // Whether this page runs inside the program (the host marker is set).
  function isQuarle() {
    return Boolean(window.__QUARLE_HOST__);
  }

  namespaces.core = {
    invoke,
    transformCallback,
    convertFileSrc: (path, protocol = 'asset') => bridge.convertFileSrc(path, protocol),
    Channel,
    PluginListener,
    addPluginListener,
    checkPermissions,
    requestPermissions,
    Resource,
    SERIALIZE_TO_IPC_FN,
    isQuarle,
  };

