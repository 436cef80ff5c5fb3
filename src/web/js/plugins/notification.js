// The notification service's page script: window.Notification as desktop notifications.
// Constructing one sends it; the permission is read from the service at start.
'use strict';
const invoke = window.__QUARLE_INTERNALS__.invoke;

let permission = 'default';

class Notification {
  constructor(title, options) {
    const request = options !== null && typeof options === 'object' ? options : {};
    request.title = title;
    Object.freeze(request);
    // Not awaited: the notification is shown, or not, in the background.
    invoke('plugin:notification|notify', { options: request });
  }

  static async requestPermission(callback) {
    const result = await invoke('plugin:notification|request_permission');
    permission = result === 'prompt' || result === 'prompt-with-rationale' ? 'default' : result;
    // The older form of the call takes a callback instead of the promise.
    if (typeof callback === 'function') callback(result);
    return result;
  }
}

Object.defineProperty(Notification, 'permission', {
  enumerable: true,
  get() {
    return permission;
  },
  set() {
    throw new Error('Readonly property');
  },
});

window.Notification = Notification;

invoke('plugin:notification|is_permission_granted').then((granted) => {
  if (granted === true) {
    permission = 'granted';
  } else if (granted === false) {
    permission = 'denied';
  } else {
    permission = 'default';
  }
});
