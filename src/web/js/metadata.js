// The labels of the window and the web view that show this page.
(function () {
  'use strict';
  Object.defineProperty(window.__QUARLE_INTERNALS__, 'metadata', {
    value: {
      currentWindow: { label: @WINDOW_LABEL@ },
      currentWebview: { label: @WEBVIEW_LABEL@ },
    },
  });
})();
