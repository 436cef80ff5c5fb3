  // event: listening to and emitting events. Native code delivers an event to the handlers of
  // the page's listeners through the delivery function of the core script.
  const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;
  const EVENT_NAME_ERROR =
    'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';

  // The built-in events of the shell.
  const EventName = {
    WINDOW_RESIZED: 'quarle://resize',
    WINDOW_MOVED: 'quarle://move',
    WINDOW_CLOSE_REQUESTED: 'quarle://close-requested',
    WINDOW_DESTROYED: 'quarle://destroyed',
    WINDOW_FOCUS: 'quarle://focus',
    WINDOW_BLUR: 'quarle://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'quarle://scale-change',
    WINDOW_THEME_CHANGED: 'quarle://theme-changed',
    WINDOW_CREATED: 'quarle://window-created',
    APP_SUSPENDED: 'quarle://suspended',
    APP_RESUMED: 'quarle://resumed',
    WEBVIEW_CREATED: 'quarle://webview-created',
    DRAG_ENTER: 'quarle://drag-enter',
    DRAG_OVER: 'quarle://drag-over',
    DRAG_DROP: 'quarle://drag-drop',
    DRAG_LEAVE: 'quarle://drag-leave',
  };
  Object.freeze(EventName);

  function checkEventName(event) {
    if (typeof event !== 'string' || !EVENT_NAME.test(event)) throw new Error(EVENT_NAME_ERROR);
  }

  // A target given as a label means any window or web view of that label.
  function eventTarget(target) {
    if (target === undefined || target === null) return { kind: 'Any' };
    return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
  }

  async function unlisten(event, eventId) {
    window.__QUARLE_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    return invoke('plugin:event|unlisten', { event, eventId });
  }

  async function listen(event, handler, options) {
    checkEventName(event);
    const target = eventTarget(options && options.target);
    const handlerId = transformCallback(handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, target, handler: handlerId });
    } catch (error) {
      internals.unregisterCallback(handlerId);
      throw error;
    }
    return () => unlisten(event, eventId);
  }

  async function once(event, handler, options) {
    return listen(
      event,
      (record) => {
        unlisten(event, record.id).catch(() => {});
        handler(record);
      },
      options,
    );
  }

  async function emit(event, payload) {
    checkEventName(event);
    return invoke('plugin:event|emit', { event, payload });
  }

  async function emitTo(target, event, payload) {
    checkEventName(event);
    return invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload });
  }

  namespaces.event = { EventName, listen, once, emit, emitTo };

