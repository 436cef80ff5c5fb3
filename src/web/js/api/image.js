  // image: images that native code holds, through the shell's image service.
  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', { rgba, width, height }));
    }

    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', { bytes }));
    }

    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', { path }));
    }

    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }));
    }

    async size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }

  namespaces.image = { Image };

