// Every command that the program grants to pages, called through the API global. It is
// type-checked against docs/quarle.d.ts (`tsc --strict`) by the test command; it is not run.

const api = window.__QUARLE__;

// Saves a picture that the service made: a save dialog, then the whole file in one call.
async function savePicture(png: Uint8Array): Promise<string | null> {
  const path = await api.dialog.save({
    title: 'Save picture',
    defaultPath: 'picture.png',
    filters: [{ name: 'PNG image', extensions: ['png'] }],
  });
  if (path === null) return null;
  await api.fs.writeFile(path, png);
  return path;
}

// Writes a series of chunks through a handle to a file picked in an open dialog.
async function appendChunks(chunks: Uint8Array[]): Promise<number> {
  const picked = await api.dialog.open({ multiple: false, directory: false });
  if (typeof picked !== 'string') return 0;
  const file = await api.fs.open(picked, { write: true, append: true });
  let written = 0;
  for (const chunk of chunks) written += await file.write(chunk);
  return written;
}

// Several pictures into a folder the user picks: the folder's entries may then be written.
async function saveIntoFolder(pictures: Map<string, Uint8Array>): Promise<void> {
  const folders = await api.dialog.open({ directory: true, multiple: true, recursive: false });
  if (folders === null) return;
  const folder = Array.isArray(folders) ? folders[0] : folders;
  for (const [name, bytes] of pictures) {
    await api.fs.writeFile(`${folder}/${name}`, bytes, { createNew: true, mode: 0o644 });
  }
}

// Notifications with a button, and what the user does with them.
async function notifyWhenDone(jobId: number, title: string): Promise<Quarle.PluginListener> {
  if (!(await api.notification.isPermissionGranted())) {
    const answer: NotificationPermission = await api.notification.requestPermission();
    if (answer !== 'granted') throw new Error('notifications refused');
  }
  await api.notification.registerActionTypes([
    { id: 'picture-ready', actions: [{ id: 'open', title: 'Open' }] },
  ]);
  const listener = await api.notification.onAction((action: Quarle.ActionPerformed) => {
    if (action.actionId === 'open' || action.actionId === 'tap') {
      void api.opener.openUrl(`https://cloud.quarle.app/jobs/${action.notification.id ?? jobId}`);
    }
  });
  await api.notification.sendNotification({
    id: jobId,
    title,
    body: 'Your picture is ready.',
    actionTypeId: 'picture-ready',
  });
  await api.notification.sendNotification('Done');
  await api.notification.removeActive([{ id: jobId }]);
  await api.notification.removeAllActive();
  return listener;
}

// The notification commands that are granted but have no handler on Linux: each rejects with
// "Command <name> not found".
async function unhandledNotificationCommands(): Promise<string[]> {
  const calls: Array<() => Promise<unknown>> = [
    () => api.notification.show({ title: 'x' }),
    () => api.notification.batch([{ title: 'x' }]),
    () => api.notification.cancel([1]),
    () => api.notification.pending(),
    () => api.notification.active(),
    () => api.notification.createChannel({ id: 'jobs', name: 'Jobs' }),
    () => api.notification.removeChannel('jobs'),
    () => api.notification.channels(),
    () => api.notification.permissionState(),
    () => api.notification.checkPermissions(),
  ];
  const errors: string[] = [];
  for (const call of calls) {
    try {
      await call();
    } catch (error) {
      errors.push(String(error));
    }
  }
  return errors;
}

// Links and paths with the desktop's handlers; the listener set up above is then removed.
async function openThings(listener: Quarle.PluginListener): Promise<void> {
  await api.opener.openUrl(new URL('https://cloud.quarle.app/help'));
  await api.opener.openUrl('mailto:support@quarle.app');
  await api.opener.openPath('/home/user/Pictures', 'eog');
  await listener.unregister();
}

// The same calls by command name, through the bridge's invoke.
async function byCommandName(bytes: Uint8Array): Promise<void> {
  const invoke = api.core.invoke;
  const path = await invoke<string | null>('plugin:dialog|save', { options: {} });
  if (path === null) return;
  await invoke('plugin:fs|write_file', bytes, {
    headers: { path: encodeURIComponent(path), options: JSON.stringify({ append: false }) },
  });
  await window.__QUARLE_INTERNALS__.invoke('plugin:notification|notify', { options: { title: 'Saved' } });
}

// A window.Notification works as in a browser; it sends a notification with its title only.
function browserStyle(): void {
  if (Notification.permission === 'granted') new Notification('Done');
}

export {};
void [savePicture, appendChunks, saveIntoFolder, notifyWhenDone, unhandledNotificationCommands,
      openThings, byCommandName, browserStyle];
