  // mocks: test aids. They make the API global's functions call page-supplied stand-ins instead
  // of the bridge; the bridge global itself and the plug-in page scripts are not touched.
  function mockIPC(handler) {
    bridge.invoke = async (cmd, args) => handler(cmd, args);
  }

  function mockWindows(current, ...others) {
    bridge.windowLabel = () => current;
    bridge.webviewLabel = () => current;
    const labels = [current, ...others];
    const previous = bridge.invoke;
    bridge.invoke = async (cmd, args, options) =>
      cmd === 'plugin:window|get_all_windows' ? labels : previous(cmd, args, options);
  }

  function mockConvertFileSrc(osName) {
    bridge.convertFileSrc = (path, protocol = 'asset') => {
      const encoded = encodeURIComponent(path);
      return osName === 'windows' || osName === 'android'
        ? `http://${protocol}.localhost/${encoded}`
        : `${protocol}://localhost/${encoded}`;
    };
  }

  function clearMocks() {
    bridge.invoke = internals.invoke;
    bridge.convertFileSrc = internals.convertFileSrc;
    bridge.windowLabel = () => internals.metadata.currentWindow.label;
    bridge.webviewLabel = () => internals.metadata.currentWebview.label;
  }

  namespaces.mocks = { mockIPC, mockWindows, mockConvertFileSrc, clearMocks };

