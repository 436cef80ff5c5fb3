  // webview and webviewWindow: the program's web views, by label, through the shell's web-view
  // service.
  const webviewCommand = (command, args) => invoke(`plugin:webview|${command}`, args);

  class Webview {
    constructor(window, label, options = {}) {
      this.window = window;
      this.label = label;
      if (!options.skip) {
        webviewCommand('create_webview', {
          windowLabel: window.label,
          options: { ...options, label },
        }).catch((error) => console.error(error));
      }
    }

    async position() {
      const p = await webviewCommand('webview_position', { label: this.label });
      return new PhysicalPosition(p.x, p.y);
    }

    async size() {
      const s = await webviewCommand('webview_size', { label: this.label });
      return new PhysicalSize(s.width, s.height);
    }

    async setSize(size) {
      return webviewCommand('set_webview_size', { label: this.label, value: taggedSize(size) });
    }

    async setPosition(position) {
      return webviewCommand('set_webview_position', {
        label: this.label,
        value: taggedPosition(position),
      });
    }
  }

  // Methods that send only the label, then those that send one value.
  const WEBVIEW_QUERIES = {
    close: 'webview_close',
    hide: 'webview_hide',
    show: 'webview_show',
    setFocus: 'set_webview_focus',
    clearAllBrowsingData: 'clear_all_browsing_data',
    print: 'print',
  };
  for (const [method, command] of Object.entries(WEBVIEW_QUERIES)) {
    Webview.prototype[method] = async function () {
      return webviewCommand(command, { label: this.label });
    };
  }
  const WEBVIEW_SETTERS = {
    setZoom: 'set_webview_zoom',
    setBackgroundColor: 'set_webview_background_color',
    setAutoResize: 'set_webview_auto_resize',
  };
  for (const [method, command] of Object.entries(WEBVIEW_SETTERS)) {
    Webview.prototype[method] = async function (value) {
      return webviewCommand(command, { label: this.label, value });
    };
  }
  Webview.prototype.reparent = async function (window) {
    return webviewCommand('reparent', {
      label: this.label,
      window: typeof window === 'string' ? window : window.label,
    });
  };
  Object.assign(Webview.prototype, targetedEvents('Webview'));

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), bridge.webviewLabel(), { skip: true });
  }

  async function getAllWebviews() {
    const all = await webviewCommand('get_all_webviews');
    return all.map(
      (w) => new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true }),
    );
  }

  namespaces.webview = { Webview, getCurrentWebview, getAllWebviews };

  // A window whose only web view has the window's label.
  class WebviewWindow extends Window {
    constructor(label, options = {}) {
      super(label, { skip: true });
      this.window = this;
      if (!options.skip) {
        webviewCommand('create_webview_window', { options: { ...options, label } }).catch(
          (error) => console.error(error),
        );
      }
    }
  }
  for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
    if (name !== 'constructor' && !(name in WebviewWindow.prototype)) {
      WebviewWindow.prototype[name] = Webview.prototype[name];
    }
  }
  // Both have close, hide, show, setFocus and the geometry methods; the window's act on the
  // whole window. Events target the pair.
  Object.assign(WebviewWindow.prototype, targetedEvents('WebviewWindow'));

  function getCurrentWebviewWindow() {
    return new WebviewWindow(bridge.webviewLabel(), { skip: true });
  }

  async function getAllWebviewWindows() {
    const windows = await getAllWindows();
    return windows.map((w) => new WebviewWindow(w.label, { skip: true }));
  }

  namespaces.webviewWindow = { WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows };

