// The bridge's functions on the bridge global: the pattern record, the dispatcher, the callback
// table with invoke, and the delivery function for events.
(function () {
  'use strict';
  const internals = window.__QUARLE_INTERNALS__;
  const define = (name, value) => Object.defineProperty(internals, name, { value });

  function deepFreeze(value) {
    if (value !== null && typeof value === 'object') {
      for (const key of Object.keys(value)) deepFreeze(value[key]);
      Object.freeze(value);
    }
    return value;
  }
  define('__QUARLE_PATTERN__', deepFreeze(@PATTERN@));

  define('ipc', Object.freeze(function ipc(message) {
    internals.postMessage(message);
  }));

  const callbacks = new Map();
  const random = new Uint32Array(1);

  function freshId() {
    do {
      crypto.getRandomValues(random);
    } while (callbacks.has(random[0]));
    return random[0];
  }

  function transformCallback(callback, once = false) {
    const id = freshId();
    callbacks.set(id, once ? (data) => {
      callbacks.delete(id);
      return callback && callback(data);
    } : callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(`Quarle: no callback with id ${id}; the page may have been reloaded while ` +
                   'a call was running.');
    }
  }

  function convertFileSrc(path, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(path)}`;
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result);
        callbacks.delete(error);
      }, true);
      const error = transformCallback((failure) => {
        reject(failure);
        callbacks.delete(callback);
      }, true);
      internals.ipc({ cmd, callback, error, payload, options });
    });
  }

  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);

  // Runs the handlers of the page's listeners `ids` for an event record of native code.
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function deliverEvent(event, ids) {
      const registry = window.__internal_unstable_listeners_object_id__;
      const listeners = registry && registry[event.event];
      if (!listeners) return;
      for (const id of ids) {
        const listener = listeners[id];
        if (listener) {
          event.id = id;
          runCallback(listener.handlerId, event);
        }
      }
    },
  });
})();
