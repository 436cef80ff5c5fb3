// Type declarations for the page-side globals of the Quarle Cloud desktop program: the API
// global window.__QUARLE__, the bridge global window.__QUARLE_INTERNALS__, the host marker and
// the event support global. See docs/page-bridge.md for what each call does and which calls the
// program grants to pages.
//
// A script file (no imports or exports): include it in a project's compilation and the globals
// are typed on `window`.

declare namespace Quarle {
  // ---------------------------------------------------------------------------------------
  // The bridge

  /** Options of a bridge call: extra request headers (names and text values). */
  interface InvokeOptions {
    headers?: Record<string, string> | Headers | Array<[string, string]>;
  }

  /** What may travel as a call's payload: a JSON-able value, or bytes as the raw body. */
  type InvokeArgs = Record<string, unknown> | unknown[] | ArrayBuffer | ArrayBufferView;

  /** The page message that the transport sends for one call. */
  interface PageMessage {
    cmd: string;
    callback: number;
    error: number;
    payload: unknown;
    options?: InvokeOptions & { customProtocolIpcBlocked?: boolean };
  }

  /** The bridge global, window.__QUARLE_INTERNALS__. Its members are fixed. */
  interface Internals {
    readonly plugins: { readonly path: { readonly sep: '/'; readonly delimiter: ':' } };
    readonly metadata: {
      readonly currentWindow: { readonly label: string };
      readonly currentWebview: { readonly label: string };
    };
    readonly __QUARLE_PATTERN__: { readonly pattern: 'brownfield' };
    readonly callbacks: Map<number, (data: unknown) => void>;
    postMessage(message: PageMessage): void;
    ipc(message: PageMessage): void;
    convertFileSrc(path: string, protocol?: string): string;
    transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
    unregisterCallback(id: number): void;
    runCallback(id: number, data: unknown): void;
    invoke<T = unknown>(cmd: string, payload?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  }

  /** The event support global, window.__QUARLE_EVENT_PLUGIN_INTERNALS__. */
  interface EventPluginInternals {
    unregisterListener(event: string, eventId: number): void;
  }

  // ---------------------------------------------------------------------------------------
  // core

  /** A channel: a callback that receives many messages, handed on in the order sent. */
  class Channel<T = unknown> {
    constructor(onmessage?: (message: T) => void);
    readonly id: number;
    onmessage: (message: T) => void;
    toJSON(): string;
  }

  class PluginListener {
    constructor(plugin: string, event: string, channelId: number);
    readonly plugin: string;
    readonly event: string;
    readonly channelId: number;
    unregister(): Promise<void>;
  }

  /** A handle to something native code keeps for the page. */
  class Resource {
    constructor(rid: number);
    readonly rid: number;
    close(): Promise<void>;
  }

  interface Core {
    invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
    transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
    convertFileSrc(path: string, protocol?: string): string;
    readonly Channel: typeof Channel;
    readonly PluginListener: typeof PluginListener;
    addPluginListener<T = unknown>(
      plugin: string,
      event: string,
      handler: (payload: T) => void,
    ): Promise<PluginListener>;
    checkPermissions<T = unknown>(plugin: string): Promise<T>;
    requestPermissions<T = unknown>(plugin: string): Promise<T>;
    readonly Resource: typeof Resource;
    readonly SERIALIZE_TO_IPC_FN: '__QUARLE_TO_IPC_KEY__';
    /** Whether the page runs inside the program. */
    isQuarle(): boolean;
  }

  // ---------------------------------------------------------------------------------------
  // dpi

  class LogicalSize {
    constructor(width: number, height: number);
    readonly type: 'Logical';
    width: number;
    height: number;
    toLogical(): LogicalSize;
    toPhysical(scaleFactor: number): PhysicalSize;
  }
  class PhysicalSize {
    constructor(width: number, height: number);
    readonly type: 'Physical';
    width: number;
    height: number;
    toLogical(scaleFactor: number): LogicalSize;
    toPhysical(): PhysicalSize;
  }
  class LogicalPosition {
    constructor(x: number, y: number);
    readonly type: 'Logical';
    x: number;
    y: number;
    toLogical(): LogicalPosition;
    toPhysical(scaleFactor: number): PhysicalPosition;
  }
  class PhysicalPosition {
    constructor(x: number, y: number);
    readonly type: 'Physical';
    x: number;
    y: number;
    toLogical(scaleFactor: number): LogicalPosition;
    toPhysical(): PhysicalPosition;
  }
  class Size {
    constructor(size: LogicalSize | PhysicalSize);
    size: LogicalSize | PhysicalSize;
    toLogical(scaleFactor: number): LogicalSize;
    toPhysical(scaleFactor: number): PhysicalSize;
    toJSON(): object;
  }
  class Position {
    constructor(position: LogicalPosition | PhysicalPosition);
    position: LogicalPosition | PhysicalPosition;
    toLogical(scaleFactor: number): LogicalPosition;
    toPhysical(scaleFactor: number): PhysicalPosition;
    toJSON(): object;
  }
  type AnySize = LogicalSize | PhysicalSize | Size;
  type AnyPosition = LogicalPosition | PhysicalPosition | Position;

  interface Dpi {
    readonly LogicalSize: typeof LogicalSize;
    readonly PhysicalSize: typeof PhysicalSize;
    readonly LogicalPosition: typeof LogicalPosition;
    readonly PhysicalPosition: typeof PhysicalPosition;
    readonly Size: typeof Size;
    readonly Position: typeof Position;
  }

  // ---------------------------------------------------------------------------------------
  // event

  type EventTarget =
    | { kind: 'Any' }
    | { kind: 'AnyLabel'; label: string }
    | { kind: 'App' }
    | { kind: 'Window'; label: string }
    | { kind: 'Webview'; label: string }
    | { kind: 'WebviewWindow'; label: string };

  /** What a listener's handler receives. */
  interface Event<T> {
    event: string;
    id: number;
    payload: T;
  }
  type EventCallback<T> = (event: Event<T>) => void;
  type UnlistenFn = () => Promise<void>;
  interface ListenOptions {
    target?: string | EventTarget;
  }

  interface Event_ {
    readonly EventName: {
      readonly WINDOW_RESIZED: 'quarle://resize';
      readonly WINDOW_MOVED: 'quarle://move';
      readonly WINDOW_CLOSE_REQUESTED: 'quarle://close-requested';
      readonly WINDOW_DESTROYED: 'quarle://destroyed';
      readonly WINDOW_FOCUS: 'quarle://focus';
      readonly WINDOW_BLUR: 'quarle://blur';
      readonly WINDOW_SCALE_FACTOR_CHANGED: 'quarle://scale-change';
      readonly WINDOW_THEME_CHANGED: 'quarle://theme-changed';
      readonly WINDOW_CREATED: 'quarle://window-created';
      readonly APP_SUSPENDED: 'quarle://suspended';
      readonly APP_RESUMED: 'quarle://resumed';
      readonly WEBVIEW_CREATED: 'quarle://webview-created';
      readonly DRAG_ENTER: 'quarle://drag-enter';
      readonly DRAG_OVER: 'quarle://drag-over';
      readonly DRAG_DROP: 'quarle://drag-drop';
      readonly DRAG_LEAVE: 'quarle://drag-leave';
    };
    listen<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn>;
    once<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn>;
    emit(event: string, payload?: unknown): Promise<void>;
    emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>;
  }

  // ---------------------------------------------------------------------------------------
  // window, webview, webviewWindow

  interface Monitor {
    name: string | null;
    size: { width: number; height: number };
    position: { x: number; y: number };
    scaleFactor: number;
  }
  type Theme = 'light' | 'dark';

  /** Listening and emitting with this window or web view as the target. */
  interface TargetedEvents {
    listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    emit(event: string, payload?: unknown): Promise<void>;
    emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>;
  }

  class Window implements TargetedEvents {
    constructor(label: string, options?: Record<string, unknown>);
    readonly label: string;
    static getByLabel(label: string): Promise<Window | null>;
    static getCurrent(): Window;
    static getAll(): Promise<Window[]>;
    scaleFactor(): Promise<number>;
    innerPosition(): Promise<PhysicalPosition>;
    outerPosition(): Promise<PhysicalPosition>;
    innerSize(): Promise<PhysicalSize>;
    outerSize(): Promise<PhysicalSize>;
    isFullscreen(): Promise<boolean>;
    isMinimized(): Promise<boolean>;
    isMaximized(): Promise<boolean>;
    isFocused(): Promise<boolean>;
    isDecorated(): Promise<boolean>;
    isResizable(): Promise<boolean>;
    isMaximizable(): Promise<boolean>;
    isMinimizable(): Promise<boolean>;
    isClosable(): Promise<boolean>;
    isVisible(): Promise<boolean>;
    isEnabled(): Promise<boolean>;
    isAlwaysOnTop(): Promise<boolean>;
    title(): Promise<string>;
    theme(): Promise<Theme | null>;
    currentMonitor(): Promise<Monitor | null>;
    center(): Promise<void>;
    close(): Promise<void>;
    destroy(): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    maximize(): Promise<void>;
    unmaximize(): Promise<void>;
    minimize(): Promise<void>;
    unminimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    startDragging(): Promise<void>;
    setTitle(title: string): Promise<void>;
    setResizable(resizable: boolean): Promise<void>;
    setMaximizable(maximizable: boolean): Promise<void>;
    setMinimizable(minimizable: boolean): Promise<void>;
    setClosable(closable: boolean): Promise<void>;
    setEnabled(enabled: boolean): Promise<void>;
    setDecorations(decorations: boolean): Promise<void>;
    setShadow(enable: boolean): Promise<void>;
    setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
    setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>;
    setContentProtected(protected_: boolean): Promise<void>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    setFocus(): Promise<void>;
    setFocusable(focusable: boolean): Promise<void>;
    setIcon(icon: unknown): Promise<void>;
    setSkipTaskbar(skip: boolean): Promise<void>;
    setCursorGrab(grab: boolean): Promise<void>;
    setCursorVisible(visible: boolean): Promise<void>;
    setCursorIcon(icon: string): Promise<void>;
    setBackgroundColor(color: string | number[]): Promise<void>;
    setIgnoreCursorEvents(ignore: boolean): Promise<void>;
    setProgressBar(state: { status?: string; progress?: number }): Promise<void>;
    setBadgeCount(count?: number): Promise<void>;
    setTheme(theme?: Theme | null): Promise<void>;
    setVisibleOnAllWorkspaces(visible: boolean): Promise<void>;
    requestUserAttention(type: number | null): Promise<void>;
    startResizeDragging(direction: string): Promise<void>;
    setSize(size: AnySize): Promise<void>;
    setMinSize(size: AnySize | null): Promise<void>;
    setMaxSize(size: AnySize | null): Promise<void>;
    setPosition(position: AnyPosition): Promise<void>;
    setCursorPosition(position: AnyPosition): Promise<void>;
    listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    emit(event: string, payload?: unknown): Promise<void>;
    emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>;
  }

  interface Window_ {
    readonly Window: typeof Window;
    readonly UserAttentionType: { readonly Critical: 1; readonly Informational: 2 };
    getCurrentWindow(): Window;
    getAllWindows(): Promise<Window[]>;
    currentMonitor(): Promise<Monitor | null>;
    primaryMonitor(): Promise<Monitor | null>;
    availableMonitors(): Promise<Monitor[]>;
    monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
    cursorPosition(): Promise<PhysicalPosition>;
  }

  class Webview implements TargetedEvents {
    constructor(window: Window, label: string, options?: Record<string, unknown>);
    readonly window: Window;
    readonly label: string;
    position(): Promise<PhysicalPosition>;
    size(): Promise<PhysicalSize>;
    setSize(size: AnySize): Promise<void>;
    setPosition(position: AnyPosition): Promise<void>;
    close(): Promise<void>;
    hide(): Promise<void>;
    show(): Promise<void>;
    setFocus(): Promise<void>;
    clearAllBrowsingData(): Promise<void>;
    print(): Promise<void>;
    setZoom(scale: number): Promise<void>;
    setBackgroundColor(color: string | number[] | null): Promise<void>;
    setAutoResize(autoResize: boolean): Promise<void>;
    reparent(window: Window | string): Promise<void>;
    listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
    emit(event: string, payload?: unknown): Promise<void>;
    emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>;
  }

  interface Webview_ {
    readonly Webview: typeof Webview;
    getCurrentWebview(): Webview;
    getAllWebviews(): Promise<Webview[]>;
  }

  /** A window whose only web view has the window's label: both sets of methods. */
  class WebviewWindow extends Window {
    constructor(label: string, options?: Record<string, unknown>);
    readonly window: WebviewWindow;
    position(): Promise<PhysicalPosition>;
    size(): Promise<PhysicalSize>;
    clearAllBrowsingData(): Promise<void>;
    print(): Promise<void>;
    setZoom(scale: number): Promise<void>;
    setAutoResize(autoResize: boolean): Promise<void>;
    reparent(window: Window | string): Promise<void>;
  }

  interface WebviewWindow_ {
    readonly WebviewWindow: typeof WebviewWindow;
    getCurrentWebviewWindow(): WebviewWindow;
    getAllWebviewWindows(): Promise<WebviewWindow[]>;
  }

  // ---------------------------------------------------------------------------------------
  // app, path, image, menu, tray, mocks

  interface App {
    getName(): Promise<string>;
    getVersion(): Promise<string>;
    getIdentifier(): Promise<string>;
    getQuarleVersion(): Promise<string>;
    getBundleType(): Promise<string | null>;
    show(): Promise<void>;
    hide(): Promise<void>;
    setTheme(theme?: Theme | null): Promise<void>;
    setDockVisibility(visible: boolean): Promise<void>;
    supportsMultipleWindows(): Promise<boolean>;
    defaultWindowIcon(): Promise<Image | null>;
    fetchDataStoreIdentifiers(): Promise<number[][]>;
    removeDataStore(uuid: number[]): Promise<void>;
  }

  /** The folders that a path may be relative to (the fs object's `baseDir`). */
  enum BaseDirectory {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
  }

  interface Path {
    readonly BaseDirectory: typeof BaseDirectory;
    sep(): '/';
    delimiter(): ':';
    resolve(...paths: string[]): Promise<string>;
    normalize(path: string): Promise<string>;
    join(...paths: string[]): Promise<string>;
    dirname(path: string): Promise<string>;
    extname(path: string): Promise<string>;
    basename(path: string, ext?: string): Promise<string>;
    isAbsolute(path: string): Promise<boolean>;
    resolveResource(path: string): Promise<string>;
    tempDir(): Promise<string>;
    audioDir(): Promise<string>;
    cacheDir(): Promise<string>;
    configDir(): Promise<string>;
    dataDir(): Promise<string>;
    localDataDir(): Promise<string>;
    documentDir(): Promise<string>;
    downloadDir(): Promise<string>;
    pictureDir(): Promise<string>;
    publicDir(): Promise<string>;
    videoDir(): Promise<string>;
    resourceDir(): Promise<string>;
    appConfigDir(): Promise<string>;
    appDataDir(): Promise<string>;
    appLocalDataDir(): Promise<string>;
    appCacheDir(): Promise<string>;
    appLogDir(): Promise<string>;
    desktopDir(): Promise<string>;
    executableDir(): Promise<string>;
    fontDir(): Promise<string>;
    homeDir(): Promise<string>;
    runtimeDir(): Promise<string>;
    templateDir(): Promise<string>;
  }

  class Image extends Resource {
    static new(rgba: Uint8Array | number[], width: number, height: number): Promise<Image>;
    static fromBytes(bytes: Uint8Array | number[] | ArrayBuffer): Promise<Image>;
    static fromPath(path: string): Promise<Image>;
    rgba(): Promise<Uint8Array>;
    size(): Promise<{ width: number; height: number }>;
  }

  interface MenuItemOptions {
    id?: string;
    text?: string;
    enabled?: boolean;
    accelerator?: string;
    action?: (id: string) => void;
    [option: string]: unknown;
  }
  class MenuItemBase extends Resource {
    readonly id: string;
    readonly kind: string;
    text(): Promise<string>;
    setText(text: string): Promise<void>;
    isEnabled(): Promise<boolean>;
    setEnabled(enabled: boolean): Promise<void>;
  }
  class MenuItem extends MenuItemBase {
    static new(options?: MenuItemOptions): Promise<MenuItem>;
    setAccelerator(accelerator: string | null): Promise<void>;
  }
  class CheckMenuItem extends MenuItem {
    static new(options?: MenuItemOptions & { checked?: boolean }): Promise<CheckMenuItem>;
    isChecked(): Promise<boolean>;
    setChecked(checked: boolean): Promise<void>;
  }
  class IconMenuItem extends MenuItem {
    static new(options?: MenuItemOptions & { icon?: unknown }): Promise<IconMenuItem>;
    setIcon(icon: unknown): Promise<void>;
  }
  class PredefinedMenuItem extends MenuItemBase {
    static new(options?: { item: string | object; text?: string }): Promise<PredefinedMenuItem>;
  }
  interface MenuContainer {
    append(items: MenuItemBase | MenuItemBase[]): Promise<void>;
    prepend(items: MenuItemBase | MenuItemBase[]): Promise<void>;
    insert(items: MenuItemBase | MenuItemBase[], position: number): Promise<void>;
    remove(item: MenuItemBase): Promise<void>;
    removeAt(position: number): Promise<unknown>;
    items(): Promise<unknown[]>;
    get(id: string): Promise<unknown>;
    popup(at?: AnyPosition, window?: Window): Promise<void>;
  }
  class Submenu extends MenuItemBase {
    static new(options?: MenuItemOptions & { items?: MenuItemBase[] }): Promise<Submenu>;
    setAsWindowsMenuForNSApp(): Promise<void>;
    setAsHelpMenuForNSApp(): Promise<void>;
  }
  interface Submenu extends MenuContainer {}
  class Menu extends MenuItemBase {
    static new(options?: MenuItemOptions & { items?: MenuItemBase[] }): Promise<Menu>;
    static default(): Promise<Menu>;
    setAsAppMenu(): Promise<unknown>;
    setAsWindowMenu(window?: Window): Promise<unknown>;
  }
  interface Menu extends MenuContainer {}

  interface MenuNamespace {
    readonly Menu: typeof Menu;
    readonly MenuItem: typeof MenuItem;
    readonly CheckMenuItem: typeof CheckMenuItem;
    readonly IconMenuItem: typeof IconMenuItem;
    readonly PredefinedMenuItem: typeof PredefinedMenuItem;
    readonly Submenu: typeof Submenu;
  }

  interface TrayIconOptions {
    id?: string;
    icon?: unknown;
    menu?: Menu | Submenu;
    tooltip?: string;
    title?: string;
    action?: (event: unknown) => void;
    [option: string]: unknown;
  }
  class TrayIcon extends Resource {
    readonly id: string;
    static new(options?: TrayIconOptions): Promise<TrayIcon>;
    static getById(id: string): Promise<TrayIcon | null>;
    static removeById(id: string): Promise<void>;
    setMenu(menu: Menu | Submenu | null): Promise<void>;
    setIcon(icon: unknown): Promise<void>;
    setTooltip(tooltip: string | null): Promise<void>;
    setTitle(title: string | null): Promise<void>;
    setVisible(visible: boolean): Promise<void>;
    setTempDirPath(path: string | null): Promise<void>;
    setIconAsTemplate(asTemplate: boolean): Promise<void>;
    setShowMenuOnLeftClick(onLeft: boolean): Promise<void>;
  }

  interface Mocks {
    /** Makes the API global's calls go to `handler` instead of the bridge. */
    mockIPC(handler: (cmd: string, args: unknown) => unknown): void;
    /** Makes the page's own window `current`, among the labels given. */
    mockWindows(current: string, ...others: string[]): void;
    mockConvertFileSrc(osName: string): void;
    clearMocks(): void;
  }

  // ---------------------------------------------------------------------------------------
  // The plug-ins' objects

  interface DialogFilter {
    name: string;
    /** Without dots; "" or "*" matches every file. */
    extensions: string[];
  }
  interface OpenDialogOptions {
    title?: string;
    filters?: DialogFilter[];
    multiple?: boolean;
    directory?: boolean;
    defaultPath?: string;
    /** For picked folders: allow writes anywhere below them, not only to their entries. */
    recursive?: boolean;
    canCreateDirectories?: boolean;
    pickerMode?: string;
    fileAccessMode?: string;
  }
  interface SaveDialogOptions {
    title?: string;
    filters?: DialogFilter[];
    defaultPath?: string;
    canCreateDirectories?: boolean;
  }
  interface MessageDialogOptions {
    title?: string;
    kind?: 'info' | 'warning' | 'error';
    okLabel?: string;
    cancelLabel?: string;
    buttons?: string | object;
  }
  interface Dialog {
    open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
    open(options?: OpenDialogOptions): Promise<string | string[] | null>;
    save(options?: SaveDialogOptions): Promise<string | null>;
    message(message: string, options?: string | MessageDialogOptions): Promise<string>;
    ask(message: string, options?: string | MessageDialogOptions): Promise<boolean>;
    confirm(message: string, options?: string | MessageDialogOptions): Promise<boolean>;
  }

  type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | number[];
  interface WriteFileOptions {
    append?: boolean;
    create?: boolean;
    createNew?: boolean;
    /** Unix permission bits of a newly created file. */
    mode?: number;
    baseDir?: BaseDirectory;
  }
  interface OpenOptions {
    read?: boolean;
    write?: boolean;
    append?: boolean;
    truncate?: boolean;
    create?: boolean;
    createNew?: boolean;
    mode?: number;
    baseDir?: BaseDirectory;
  }
  class FileHandle extends Resource {
    /** Resolves to the number of bytes that the one write accepted. */
    write(data: Bytes | string): Promise<number>;
  }
  interface Fs {
    readonly BaseDirectory: typeof BaseDirectory;
    readonly FileHandle: typeof FileHandle;
    open(path: string | URL, options?: OpenOptions): Promise<FileHandle>;
    create(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<FileHandle>;
    writeFile(path: string | URL, data: Bytes, options?: WriteFileOptions): Promise<void>;
    writeTextFile(path: string | URL, text: string, options?: WriteFileOptions): Promise<void>;
    readFile(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<Uint8Array>;
    readTextFile(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<string>;
    readDir(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<unknown[]>;
    exists(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<boolean>;
    stat(path: string | URL, options?: { baseDir?: BaseDirectory }): Promise<unknown>;
    mkdir(path: string | URL, options?: { recursive?: boolean; baseDir?: BaseDirectory }): Promise<void>;
    remove(path: string | URL, options?: { recursive?: boolean; baseDir?: BaseDirectory }): Promise<void>;
    rename(oldPath: string | URL, newPath: string | URL, options?: object): Promise<void>;
    copyFile(fromPath: string | URL, toPath: string | URL, options?: object): Promise<void>;
  }

  interface NotificationOptions {
    id?: number;
    channelId?: string;
    title?: string;
    body?: string;
    schedule?: object;
    largeBody?: string;
    summary?: string;
    /** The registered action type whose actions become the notification's buttons. */
    actionTypeId?: string;
    group?: string;
    groupSummary?: boolean;
    /** A sound-name hint for the desktop. */
    sound?: string;
    inboxLines?: string[];
    icon?: string;
    largeIcon?: string;
    iconColor?: string;
    attachments?: object[];
    extra?: Record<string, unknown>;
    ongoing?: boolean;
    autoCancel?: boolean;
    silent?: boolean;
    when?: number;
    usesChronometer?: boolean;
    chronometerCountDown?: boolean;
  }
  interface NotificationAction {
    id: string;
    title: string;
    requiresAuthentication?: boolean;
    foreground?: boolean;
    destructive?: boolean;
    input?: boolean;
    inputButtonTitle?: string;
    inputPlaceholder?: string;
  }
  interface NotificationActionType {
    id: string;
    actions: NotificationAction[];
    hiddenPreviewsBodyPlaceholder?: string;
    customDismissAction?: boolean;
    allowInCarPlay?: boolean;
    hiddenPreviewsShowTitle?: boolean;
    hiddenPreviewsShowSubtitle?: boolean;
  }
  /** What an action listener receives. "tap" is a click on the notification itself. */
  interface ActionPerformed {
    actionId: string;
    inputValue: string | null;
    notification: NotificationOptions;
  }
  interface NotificationChannel {
    id: string;
    name: string;
    description?: string;
    importance?: number;
    visibility?: number;
    [option: string]: unknown;
  }
  interface NotificationNamespace {
    readonly Importance: {
      readonly None: 0;
      readonly Min: 1;
      readonly Low: 2;
      readonly Default: 3;
      readonly High: 4;
    };
    readonly Visibility: { readonly Secret: -1; readonly Private: 0; readonly Public: 1 };
    sendNotification(options: NotificationOptions | string): Promise<null>;
    isPermissionGranted(): Promise<boolean>;
    requestPermission(): Promise<NotificationPermission>;
    registerActionTypes(types: NotificationActionType[]): Promise<null>;
    removeActive(notifications: Array<{ id: number }>): Promise<null>;
    removeAllActive(): Promise<null>;
    onAction(handler: (action: ActionPerformed) => void): Promise<PluginListener>;
    onNotificationReceived(handler: (notification: NotificationOptions) => void): Promise<PluginListener>;
    // Granted, but without a handler on Linux: each rejects with "Command <name> not found".
    show(options: NotificationOptions): Promise<unknown>;
    batch(notifications: NotificationOptions[]): Promise<unknown>;
    cancel(notifications: number[]): Promise<unknown>;
    cancelAll(): Promise<unknown>;
    pending(): Promise<unknown[]>;
    active(): Promise<unknown[]>;
    createChannel(channel: NotificationChannel): Promise<unknown>;
    removeChannel(id: string): Promise<unknown>;
    channels(): Promise<NotificationChannel[]>;
    permissionState(): Promise<unknown>;
    checkPermissions(): Promise<unknown>;
  }

  interface Opener {
    /** Opens a web, mail or telephone address with the desktop's handler, or with `openWith`. */
    openUrl(url: string | URL, openWith?: string): Promise<null>;
    /** Opens the home folder or a path below it. */
    openPath(path: string, openWith?: string): Promise<null>;
    revealItemInDir(path: string | string[]): Promise<void>;
  }

  class Update extends Resource {
    readonly available: true;
    readonly currentVersion: string;
    readonly version: string;
    readonly date?: string;
    readonly body?: string;
    readonly rawJson: Record<string, unknown>;
    download(onEvent?: (event: unknown) => void, options?: object): Promise<void>;
    install(): Promise<void>;
    downloadAndInstall(onEvent?: (event: unknown) => void, options?: object): Promise<void>;
  }
  interface Updater {
    readonly Update: typeof Update;
    check(options?: { headers?: Record<string, string>; timeout?: number; target?: string }): Promise<Update | null>;
  }

  interface StateFlags {
    readonly SIZE: 1;
    readonly POSITION: 2;
    readonly MAXIMIZED: 4;
    readonly VISIBLE: 8;
    readonly DECORATIONS: 16;
    readonly FULLSCREEN: 32;
    readonly ALL: 63;
    readonly [value: number]: string;
  }
  interface WindowState {
    readonly StateFlags: StateFlags;
    filename(): Promise<string>;
    restoreState(label: string, flags?: number): Promise<void>;
    restoreStateCurrent(flags?: number): Promise<void>;
    saveWindowState(flags?: number): Promise<void>;
  }

  /** The API global, window.__QUARLE__. Every member is fixed; every namespace is frozen. */
  interface Api {
    readonly app: Readonly<App>;
    readonly core: Readonly<Core>;
    readonly dpi: Readonly<Dpi>;
    readonly event: Readonly<Event_>;
    readonly image: { readonly Image: typeof Image };
    readonly menu: Readonly<MenuNamespace>;
    readonly mocks: Readonly<Mocks>;
    readonly path: Readonly<Path>;
    readonly tray: { readonly TrayIcon: typeof TrayIcon };
    readonly webview: Readonly<Webview_>;
    readonly webviewWindow: Readonly<WebviewWindow_>;
    readonly window: Readonly<Window_>;
    readonly dialog: Readonly<Dialog>;
    readonly fs: Readonly<Fs>;
    readonly notification: Readonly<NotificationNamespace>;
    readonly opener: Readonly<Opener>;
    readonly updater: Readonly<Updater>;
    readonly windowState: Readonly<WindowState>;
  }
}

interface Window {
  /** The host marker: true in every page of the program's window. */
  readonly __QUARLE_HOST__: true;
  readonly __QUARLE_INTERNALS__: Quarle.Internals;
  readonly __QUARLE__: Quarle.Api;
  readonly __QUARLE_EVENT_PLUGIN_INTERNALS__: Quarle.EventPluginInternals;
  /** The script-message channel to native code (one JSON text per call). */
  readonly ipc: { postMessage(message: string): void };
}
