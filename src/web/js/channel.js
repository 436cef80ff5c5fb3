// The page's channel class, as a function of the bridge global: a channel is a callback that
// receives many messages, each with its index. Messages are handed to the handler in index
// order: an early one waits until those before it have come. The end message (its index is the
// number of messages sent) unregisters the callback once every message before it has been
// handed on. A handler that throws does not stop delivery; its error is thrown again later.
(function (internals) {
  'use strict';
  const SERIALIZE_HOOK = '__QUARLE_TO_IPC_KEY__';

  class Channel {
    #handler = () => {};
    #next = 0;
    #early = new Map();
    #end = undefined;

    constructor(onmessage) {
      if (typeof onmessage === 'function') this.#handler = onmessage;
      this.id = internals.transformCallback((message) => this.#receive(message));
    }

    set onmessage(handler) {
      this.#handler = handler;
    }

    get onmessage() {
      return this.#handler;
    }

    #receive(message) {
      if (message.end === true) {
        this.#end = message.index;
      } else if (message.index === this.#next) {
        this.#hand(message.message);
        this.#next++;
        while (this.#early.has(this.#next)) {
          const early = this.#early.get(this.#next);
          this.#early.delete(this.#next);
          this.#hand(early);
          this.#next++;
        }
      } else if (message.index > this.#next) {
        this.#early.set(message.index, message.message);
      }
      if (this.#end !== undefined && this.#next >= this.#end) {
        internals.unregisterCallback(this.id);
      }
    }

    #hand(message) {
      try {
        this.#handler(message);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }

    [SERIALIZE_HOOK]() {
      return `__CHANNEL__:${this.id}`;
    }

    toJSON() {
      return this[SERIALIZE_HOOK]();
    }
  }

  return Channel;
})
