  // window: the program's windows, by label. Each method calls one command of the shell's window
  // service with the window's label.
  const windowCommand = (command, args) => invoke(`plugin:window|${command}`, args);

  // Events of one window or web view: listen and emit with that target.
  function targetedEvents(kind) {
    return {
      async listen(event, handler) {
        return listen(event, handler, { target: { kind, label: this.label } });
      },
      async once(event, handler) {
        return once(event, handler, { target: { kind, label: this.label } });
      },
      async emit(event, payload) {
        return emit(event, payload);
      },
      async emitTo(target, event, payload) {
        return emitTo(target, event, payload);
      },
    };
  }

  const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

  class Window {
    constructor(label, options = {}) {
      this.label = label;
      if (!options.skip) {
        windowCommand('create', { options: { ...options, label } }).catch((error) =>
          console.error(error),
        );
      }
    }

    static getByLabel(label) {
      return getAllWindows().then((all) => all.find((w) => w.label === label) || null);
    }

    static getCurrent() {
      return getCurrentWindow();
    }

    static getAll() {
      return getAllWindows();
    }
  }

  // Methods that send only the label, by their command; those that answer a size or position
  // wrap it in its physical class.
  const WINDOW_QUERIES = {
    scaleFactor: 'scale_factor',
    innerPosition: 'inner_position',
    outerPosition: 'outer_position',
    innerSize: 'inner_size',
    outerSize: 'outer_size',
    isFullscreen: 'is_fullscreen',
    isMinimized: 'is_minimized',
    isMaximized: 'is_maximized',
    isFocused: 'is_focused',
    isDecorated: 'is_decorated',
    isResizable: 'is_resizable',
    isMaximizable: 'is_maximizable',
    isMinimizable: 'is_minimizable',
    isClosable: 'is_closable',
    isVisible: 'is_visible',
    isEnabled: 'is_enabled',
    isAlwaysOnTop: 'is_always_on_top',
    title: 'title',
    theme: 'theme',
    center: 'center',
    close: 'close',
    destroy: 'destroy',
    hide: 'hide',
    show: 'show',
    maximize: 'maximize',
    unmaximize: 'unmaximize',
    minimize: 'minimize',
    unminimize: 'unminimize',
    toggleMaximize: 'toggle_maximize',
    startDragging: 'start_dragging',
    currentMonitor: 'current_monitor',
  };
  const WRAP_RESULT = {
    inner_position: (p) => new PhysicalPosition(p.x, p.y),
    outer_position: (p) => new PhysicalPosition(p.x, p.y),
    inner_size: (s) => new PhysicalSize(s.width, s.height),
    outer_size: (s) => new PhysicalSize(s.width, s.height),
  };
  for (const [method, command] of Object.entries(WINDOW_QUERIES)) {
    Window.prototype[method] = async function () {
      const result = await windowCommand(command, { label: this.label });
      return WRAP_RESULT[command] && result ? WRAP_RESULT[command](result) : result;
    };
  }

  // Methods that send the label and one value.
  const WINDOW_SETTERS = {
    setTitle: 'set_title',
    setResizable: 'set_resizable',
    setMaximizable: 'set_maximizable',
    setMinimizable: 'set_minimizable',
    setClosable: 'set_closable',
    setEnabled: 'set_enabled',
    setDecorations: 'set_decorations',
    setShadow: 'set_shadow',
    setAlwaysOnTop: 'set_always_on_top',
    setAlwaysOnBottom: 'set_always_on_bottom',
    setContentProtected: 'set_content_protected',
    setFullscreen: 'set_fullscreen',
    setFocus: 'set_focus',
    setFocusable: 'set_focusable',
    setIcon: 'set_icon',
    setSkipTaskbar: 'set_skip_taskbar',
    setCursorGrab: 'set_cursor_grab',
    setCursorVisible: 'set_cursor_visible',
    setCursorIcon: 'set_cursor_icon',
    setBackgroundColor: 'set_background_color',
    setIgnoreCursorEvents: 'set_ignore_cursor_events',
    setProgressBar: 'set_progress_bar',
    setBadgeCount: 'set_badge_count',
    setTheme: 'set_theme',
    setVisibleOnAllWorkspaces: 'set_visible_on_all_workspaces',
    requestUserAttention: 'request_user_attention',
    startResizeDragging: 'start_resize_dragging',
  };
  for (const [method, command] of Object.entries(WINDOW_SETTERS)) {
    Window.prototype[method] = async function (value) {
      return windowCommand(command, { label: this.label, value });
    };
  }

  // Methods whose value is a size or position, sent in its tagged form.
  const WINDOW_GEOMETRY_SETTERS = {
    setSize: ['set_size', taggedSize],
    setMinSize: ['set_min_size', taggedSize],
    setMaxSize: ['set_max_size', taggedSize],
    setPosition: ['set_position', taggedPosition],
    setCursorPosition: ['set_cursor_position', taggedPosition],
  };
  for (const [method, [command, tag]] of Object.entries(WINDOW_GEOMETRY_SETTERS)) {
    Window.prototype[method] = async function (value) {
      return windowCommand(command, { label: this.label, value: value ? tag(value) : null });
    };
  }
  Object.assign(Window.prototype, targetedEvents('Window'));

  function getCurrentWindow() {
    return new Window(bridge.windowLabel(), { skip: true });
  }

  async function getAllWindows() {
    const labels = await windowCommand('get_all_windows');
    return labels.map((label) => new Window(label, { skip: true }));
  }

  async function primaryMonitor() {
    return windowCommand('primary_monitor');
  }

  async function availableMonitors() {
    return windowCommand('available_monitors');
  }

  async function monitorFromPoint(x, y) {
    return windowCommand('monitor_from_point', { x, y });
  }

  async function cursorPosition() {
    const position = await windowCommand('cursor_position');
    return new PhysicalPosition(position.x, position.y);
  }

  namespaces.window = {
    Window,
    UserAttentionType,
    getCurrentWindow,
    getAllWindows,
    currentMonitor: () => getCurrentWindow().currentMonitor(),
    primaryMonitor,
    availableMonitors,
    monitorFromPoint,
    cursorPosition,
  };

