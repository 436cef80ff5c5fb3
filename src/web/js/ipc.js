// window.ipc: hands one string to the web view's script-message handler. The handler is taken
// now, before any page script runs, so nothing a page does later can reach what passes here.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.ipc;
  const post = Function.prototype.bind.call(handler.postMessage, handler);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage(message) {
        post(message);
      },
    }),
  });
})();
