  // path: path arithmetic and the platform's folders, through the shell's path service.
  const pathCommand = (command, args) => invoke(`plugin:path|${command}`, args);

  // The folders that a path may be relative to, as the file-system service numbers them.
  const BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23,
  });

  const folder = (directory) => () => pathCommand('resolve_directory', { directory });
  const pathNamespace = {
    BaseDirectory,
    sep: () => internals.plugins.path.sep,
    delimiter: () => internals.plugins.path.delimiter,
    resolve: (...paths) => pathCommand('resolve', { paths }),
    normalize: (path) => pathCommand('normalize', { path }),
    join: (...paths) => pathCommand('join', { paths }),
    dirname: (path) => pathCommand('dirname', { path }),
    extname: (path) => pathCommand('extname', { path }),
    basename: (path, ext) => pathCommand('basename', { path, ext }),
    isAbsolute: (path) => pathCommand('is_absolute', { path }),
    resolveResource: (path) =>
      pathCommand('resolve_directory', { directory: BaseDirectory.Resource, path }),
    tempDir: () => pathCommand('resolve_directory', { directory: BaseDirectory.Temp }),
  };
  for (const [name, directory] of Object.entries(BaseDirectory)) {
    const method = `${name[0].toLowerCase()}${name.slice(1)}Dir`;
    if (!(method in pathNamespace)) pathNamespace[method] = folder(directory);
  }
  namespaces.path = pathNamespace;

