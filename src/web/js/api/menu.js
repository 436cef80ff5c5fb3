  // menu: menus and their items, through the shell's menu service. Each item is a native
  // resource; its actions arrive on a channel.
  const menuCommand = (command, args) => invoke(`plugin:menu|${command}`, args);

  class MenuItemBase extends Resource {
    #id;
    #kind;

    constructor(rid, id, kind) {
      super(rid);
      this.#id = id;
      this.#kind = kind;
    }

    get id() {
      return this.#id;
    }

    get kind() {
      return this.#kind;
    }

    static async create(kind, options = {}) {
      const handler = new Channel(options.action ? () => options.action(options.id) : undefined);
      const { action, ...rest } = options;
      const [rid, id] = await menuCommand('new', { kind, options: rest, handler });
      return new this(rid, id, kind);
    }

    async text() {
      return menuCommand('text', { rid: this.rid, kind: this.kind });
    }

    async setText(text) {
      return menuCommand('set_text', { rid: this.rid, kind: this.kind, text });
    }

    async isEnabled() {
      return menuCommand('is_enabled', { rid: this.rid, kind: this.kind });
    }

    async setEnabled(enabled) {
      return menuCommand('set_enabled', { rid: this.rid, kind: this.kind, enabled });
    }
  }

  class MenuItem extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(MenuItem, 'MenuItem', options);
    }

    async setAccelerator(accelerator) {
      return menuCommand('set_accelerator', { rid: this.rid, kind: this.kind, accelerator });
    }
  }

  class CheckMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(CheckMenuItem, 'Check', options);
    }

    async isChecked() {
      return menuCommand('is_checked', { rid: this.rid });
    }

    async setChecked(checked) {
      return menuCommand('set_checked', { rid: this.rid, checked });
    }
  }

  class IconMenuItem extends MenuItem {
    static async new(options) {
      return MenuItemBase.create.call(IconMenuItem, 'Icon', options);
    }

    async setIcon(icon) {
      return menuCommand('set_icon', { rid: this.rid, icon });
    }
  }

  class PredefinedMenuItem extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(PredefinedMenuItem, 'Predefined', options);
    }
  }

  // Menus and submenus hold items: the methods below take items (or lists of them).
  const asItems = (items) =>
    (Array.isArray(items) ? items : [items]).map((item) => [item.rid, item.kind]);
  const menuContainer = {
    async append(items) {
      return menuCommand('append', { rid: this.rid, kind: this.kind, items: asItems(items) });
    },
    async prepend(items) {
      return menuCommand('prepend', { rid: this.rid, kind: this.kind, items: asItems(items) });
    },
    async insert(items, position) {
      return menuCommand('insert', {
        rid: this.rid,
        kind: this.kind,
        items: asItems(items),
        position,
      });
    },
    async remove(item) {
      return menuCommand('remove', { rid: this.rid, kind: this.kind, item: [item.rid, item.kind] });
    },
    async removeAt(position) {
      return menuCommand('remove_at', { rid: this.rid, kind: this.kind, position });
    },
    async items() {
      return menuCommand('items', { rid: this.rid, kind: this.kind });
    },
    async get(id) {
      return menuCommand('get', { rid: this.rid, kind: this.kind, id });
    },
    async popup(at, window) {
      return menuCommand('popup', {
        rid: this.rid,
        kind: this.kind,
        window: window ? window.label : null,
        at: at ? taggedPosition(at) : null,
      });
    },
  };

  class Submenu extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(Submenu, 'Submenu', options);
    }

    async setAsWindowsMenuForNSApp() {
      return menuCommand('set_as_windows_menu_for_nsapp', { rid: this.rid });
    }

    async setAsHelpMenuForNSApp() {
      return menuCommand('set_as_help_menu_for_nsapp', { rid: this.rid });
    }
  }
  Object.assign(Submenu.prototype, menuContainer);

  class Menu extends MenuItemBase {
    static async new(options) {
      return MenuItemBase.create.call(Menu, 'Menu', options);
    }

    static async default() {
      const [rid, id] = await menuCommand('create_default');
      return new Menu(rid, id, 'Menu');
    }

    async setAsAppMenu() {
      return menuCommand('set_as_app_menu', { rid: this.rid });
    }

    async setAsWindowMenu(window) {
      return menuCommand('set_as_window_menu', { rid: this.rid, window: window ? window.label : null });
    }
  }
  Object.assign(Menu.prototype, menuContainer);

  namespaces.menu = {
    Menu,
    MenuItem,
    CheckMenuItem,
    IconMenuItem,
    PredefinedMenuItem,
    Submenu,
  };

