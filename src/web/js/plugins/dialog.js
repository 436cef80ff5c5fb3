// The dialog service's page script: alert and confirm as the desktop's message dialog. Both
// go through the bridge; confirm answers with a promise, unlike the browser's.
'use strict';
const invoke = window.__QUARLE_INTERNALS__.invoke;

window.alert = function alert(message) {
  // Not awaited: alert returns at once.
  invoke('plugin:dialog|message', { message: arguments.length === 0 ? '' : String(message) });
};

window.confirm = async function confirm(message) {
  const answer = await invoke('plugin:dialog|message', {
    message: arguments.length === 0 ? '' : String(message),
    buttons: 'OkCancel',
  });
  return answer === 'Ok';
};
