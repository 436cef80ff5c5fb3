  // tray: icons in the desktop's status area, through the shell's tray service.
  const trayCommand = (command, args) => invoke(`plugin:tray|${command}`, args);

  class TrayIcon extends Resource {
    #id;

    constructor(rid, id) {
      super(rid);
      this.#id = id;
    }

    get id() {
      return this.#id;
    }

    static async new(options = {}) {
      const { action, menu, ...rest } = options;
      const handler = new Channel(action);
      if (menu) rest.menu = [menu.rid, menu.kind];
      const [rid, id] = await trayCommand('new', { options: rest, handler });
      return new TrayIcon(rid, id);
    }

    static async getById(id) {
      const rid = await trayCommand('get_by_id', { id });
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
    }

    static async removeById(id) {
      return trayCommand('remove_by_id', { id });
    }

    async setMenu(menu) {
      return trayCommand('set_menu', { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null });
    }
  }

  // Methods that send the icon's resource id and one value.
  const TRAY_SETTERS = {
    setIcon: ['set_icon', 'icon'],
    setTooltip: ['set_tooltip', 'tooltip'],
    setTitle: ['set_title', 'title'],
    setVisible: ['set_visible', 'visible'],
    setTempDirPath: ['set_temp_dir_path', 'path'],
    setIconAsTemplate: ['set_icon_as_template', 'asTemplate'],
    setShowMenuOnLeftClick: ['set_show_menu_on_left_click', 'onLeft'],
  };
  for (const [method, [command, member]] of Object.entries(TRAY_SETTERS)) {
    TrayIcon.prototype[method] = async function (value) {
      return trayCommand(command, { rid: this.rid, [member]: value });
    };
  }

  namespaces.tray = { TrayIcon };

