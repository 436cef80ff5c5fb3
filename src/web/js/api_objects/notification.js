// The notification object of the API global: desktop notifications, their action buttons and
// the events of their actions.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const { invoke, addPluginListener, checkPermissions } = api.core;
  const notificationCommand = (command, args) => invoke(`plugin:notification|${command}`, args);

  const Importance = Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 });
  const Visibility = Object.freeze({ Secret: -1, Private: 0, Public: 1 });

  const notification = {
    Importance,
    Visibility,
    // Shows a notification: a title, or a record of its options.
    sendNotification(options) {
      const request = typeof options === 'string' ? { title: options } : options;
      return notificationCommand('notify', { options: request });
    },
    async isPermissionGranted() {
      return notificationCommand('is_permission_granted');
    },
    async requestPermission() {
      return notificationCommand('request_permission');
    },
    async registerActionTypes(types) {
      return notificationCommand('register_action_types', { types });
    },
    // Closes the listed notifications (records with an "id") that this program showed.
    async removeActive(notifications) {
      return notificationCommand('remove_active', { notifications });
    },
    async removeAllActive() {
      return notificationCommand('remove_active');
    },
    // Runs `handler` with each action that the user takes on a notification; resolves to a
    // listener whose unregister() stops it.
    async onAction(handler) {
      return addPluginListener('notification', 'actionPerformed', handler);
    },
    async onNotificationReceived(handler) {
      return addPluginListener('notification', 'notification', handler);
    },
    // Granted, but without a handler on this platform: each is refused as not found.
    async show(options) {
      return notificationCommand('show', { options });
    },
    async batch(notifications) {
      return notificationCommand('batch', { notifications });
    },
    async cancel(notifications) {
      return notificationCommand('cancel', { notifications });
    },
    async cancelAll() {
      return notificationCommand('cancel');
    },
    async pending() {
      return notificationCommand('get_pending');
    },
    async active() {
      return notificationCommand('get_active');
    },
    async createChannel(channel) {
      return notificationCommand('create_channel', { ...channel });
    },
    async removeChannel(id) {
      return notificationCommand('delete_channel', { id });
    },
    async channels() {
      return notificationCommand('list_channels');
    },
    async permissionState() {
      return notificationCommand('permission_state');
    },
    async checkPermissions() {
      return checkPermissions('notification');
    },
  };

  Object.defineProperty(api, 'notification', {
    value: Object.freeze(notification),
    enumerable: true,
  });
})();
