// The fs object of the API global: writing the files that the user picked in a dialog, whole or
// through a handle. A path is one that a dialog returned in this run, or a "file:" URL of one.
(function () {
  'use strict';
  const api = window.__QUARLE__;
  if (!api) return;
  const { invoke, Resource } = api.core;
  const fsCommand = (command, args, options) => invoke(`plugin:fs|${command}`, args, options);
  const pathText = (path) => (path instanceof URL ? path.href : String(path));

  // An open file: writes go to its current position.
  class FileHandle extends Resource {
    // Resolves to the number of bytes that the one write accepted.
    async write(data) {
      return fsCommand('write', { rid: this.rid, data: toBytes(data) });
    }
  }

  function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (typeof data === 'string') return new TextEncoder().encode(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (Array.isArray(data)) return Uint8Array.from(data);
    throw new TypeError('expected bytes or text');
  }

  // The whole file in one call: its bytes are the body; the path (percent-encoded) and the
  // options (JSON) travel as headers.
  async function writeFile(path, data, options) {
    return fsCommand('write_file', toBytes(data), {
      headers: {
        path: encodeURIComponent(pathText(path)),
        options: JSON.stringify(options === undefined ? null : options),
      },
    });
  }

  const fs = {
    BaseDirectory: api.path.BaseDirectory,
    FileHandle,
    async open(path, options = {}) {
      return new FileHandle(await fsCommand('open', { path: pathText(path), options }));
    },
    async create(path, options = {}) {
      const flags = { ...options, write: true, create: true, truncate: true };
      return new FileHandle(await fsCommand('open', { path: pathText(path), options: flags }));
    },
    writeFile,
    async writeTextFile(path, text, options) {
      return writeFile(path, new TextEncoder().encode(text), options);
    },
    // Reading and changing other files is not granted to pages.
    async readFile(path, options) {
      return new Uint8Array(await fsCommand('read_file', { path: pathText(path), options }));
    },
    async readTextFile(path, options) {
      const bytes = await fsCommand('read_text_file', { path: pathText(path), options });
      return new TextDecoder().decode(bytes instanceof ArrayBuffer ? bytes : Uint8Array.from(bytes));
    },
    async readDir(path, options) {
      return fsCommand('read_dir', { path: pathText(path), options });
    },
    async exists(path, options) {
      return fsCommand('exists', { path: pathText(path), options });
    },
    async stat(path, options) {
      return fsCommand('stat', { path: pathText(path), options });
    },
    async mkdir(path, options) {
      return fsCommand('mkdir', { path: pathText(path), options });
    },
    async remove(path, options) {
      return fsCommand('remove', { path: pathText(path), options });
    },
    async rename(oldPath, newPath, options) {
      return fsCommand('rename', {
        oldPath: pathText(oldPath),
        newPath: pathText(newPath),
        options,
      });
    },
    async copyFile(fromPath, toPath, options) {
      return fsCommand('copy_file', {
        fromPath: pathText(fromPath),
        toPath: pathText(toPath),
        options,
      });
    },
  };

  Object.defineProperty(api, 'fs', { value: Object.freeze(fs), enumerable: true });
})();
