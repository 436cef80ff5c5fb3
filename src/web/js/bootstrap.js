// The host marker, and the bridge global that the following scripts fill in.
(function () {
  'use strict';
  Object.defineProperty(window, '__QUARLE_HOST__', { value: true });
  if (!('__QUARLE_INTERNALS__' in window)) {
    Object.defineProperty(window, '__QUARLE_INTERNALS__', { value: { plugins: {} } });
  }
})();
