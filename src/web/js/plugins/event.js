// The event service's page script: the event support global. Its unregisterListener drops the
// handler of a listener in the page's listener registry (which native code creates and fills
// when a listener is registered); the registry entry itself stays.
'use strict';
const internals = window.__QUARLE_INTERNALS__;

function unregisterListener(event, eventId) {
  const registry = window.__internal_unstable_listeners_object_id__;
  const listeners = registry && Object.hasOwn(registry, event) ? registry[event] : undefined;
  const listener = listeners && Object.hasOwn(listeners, eventId) ? listeners[eventId] : undefined;
  if (listener) internals.unregisterCallback(listener.handlerId);
}

Object.defineProperty(window, '__QUARLE_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({ unregisterListener }),
});
