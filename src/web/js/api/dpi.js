  // dpi: sizes and positions in logical pixels (scaled) and physical pixels (device). Their
  // bridge form names the kind: {"Logical": {...}} or {"Physical": {...}}.
  class LogicalSize {
    constructor(width, height) {
      this.type = 'Logical';
      this.width = width;
      this.height = height;
    }

    toLogical() {
      return this;
    }

    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height };
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = 'Physical';
      this.width = width;
      this.height = height;
    }

    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }

    toPhysical() {
      return this;
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { width: this.width, height: this.height };
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = 'Logical';
      this.x = x;
      this.y = y;
    }

    toLogical() {
      return this;
    }

    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y };
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = 'Physical';
      this.x = x;
      this.y = y;
    }

    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }

    toPhysical() {
      return this;
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { x: this.x, y: this.y };
    }
  }

  // Either kind of size or position, tagged with its kind for the bridge.
  class Size {
    constructor(size) {
      this.size = size;
    }

    toLogical(scaleFactor) {
      return this.size.toLogical(scaleFactor);
    }

    toPhysical(scaleFactor) {
      return this.size.toPhysical(scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [this.size.type]: this.size[SERIALIZE_TO_IPC_FN]() };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class Position {
    constructor(position) {
      this.position = position;
    }

    toLogical(scaleFactor) {
      return this.position.toLogical(scaleFactor);
    }

    toPhysical(scaleFactor) {
      return this.position.toPhysical(scaleFactor);
    }

    [SERIALIZE_TO_IPC_FN]() {
      return { [this.position.type]: this.position[SERIALIZE_TO_IPC_FN]() };
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  // Wraps a bare size or position in its tagged form; tagged ones pass unchanged.
  const taggedSize = (size) => (size instanceof Size ? size : new Size(size));
  const taggedPosition = (position) =>
    position instanceof Position ? position : new Position(position);

  namespaces.dpi = {
    LogicalSize,
    PhysicalSize,
    LogicalPosition,
    PhysicalPosition,
    Size,
    Position,
  };

