// The API global, window.__QUARLE__: namespaces of functions through which page code calls
// commands by name. The files under js/api/ are joined in order at build time: this one opens
// the function scope that they share and end.js closes it. Each namespace is a frozen object;
// the plug-ins' objects (js/api_objects/) are added to the global after it.
(function () {
  'use strict';
  const internals = window.__QUARLE_INTERNALS__;
  const SERIALIZE_TO_IPC_FN = '__QUARLE_TO_IPC_KEY__';

  // What page code may swap out for tests (the mocks namespace): the bridge's invoke and
  // convertFileSrc, and the labels of the page's own window and web view.
  const bridge = {
    invoke: internals.invoke,
    convertFileSrc: internals.convertFileSrc,
    windowLabel: () => internals.metadata.currentWindow.label,
    webviewLabel: () => internals.metadata.currentWebview.label,
  };
  const namespaces = {};

  function invoke(cmd, args = {}, options) {
    return bridge.invoke(cmd, args, options);
  }

  // The page's channel class, from js/channel.js, which follows.
  const makeChannelClass =
