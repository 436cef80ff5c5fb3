// The transport: sends one page message to the native half. It sends a request to the bridge
// scheme until one fails (the page's policy or the web view may refuse the scheme); from then
// on, until the page unloads, it posts script messages instead.
//
// The invoke key is known to this function scope alone. The objects that carry it have no
// prototype, nothing holding it is iterated, and every function it passes through was taken
// before any page script ran, so no page object can reach it.
(function () {
  'use strict';
  const INVOKE_KEY = @INVOKE_KEY@;

  const internals = window.__QUARLE_INTERNALS__;
  const postScriptMessage = window.ipc.postMessage;
  const fetch = Function.prototype.bind.call(window.fetch, window);
  const apply = Reflect.apply;
  const create = Object.create;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const entries = Object.entries;
  const fromEntries = Object.fromEntries;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isArray = Array.isArray;
  const arrayFrom = Array.from;
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const getter = (object, name) => Object.getOwnPropertyDescriptor(object, name).get;
  const mapSize = getter(Map.prototype, 'size');
  const mapEntries = Map.prototype.entries;
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  const typedArrayName = getter(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag);
  const SERIALIZE_HOOK = '__QUARLE_TO_IPC_KEY__';

  let blocked = false;

  // Kind checks by internal slots, through getters taken above: a page cannot hook them. Plain
  // objects, objects without a prototype and arrays are none of these kinds and skip the
  // checks, which throw (slowly) for everything that is not of the kind.
  const isPlain = (value) => {
    const proto = getPrototypeOf(value);
    return proto === ObjectPrototype || proto === null || isArray(value);
  };
  function answers(get, value) {
    try {
      apply(get, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }
  const isMap = (value) => answers(mapSize, value);
  const isArrayBuffer = (value) => answers(bufferLength, value);
  const isUint8Array = (value) => apply(typedArrayName, value, []) === 'Uint8Array';

  function isByteList(value) {
    for (let i = 0; i < value.length; i++) {
      const n = value[i];
      if (typeof n !== 'number' || !(n >= 0 && n <= 255) || n % 1 !== 0) return false;
    }
    return true;
  }

  // Maps, byte arrays and objects with the serialise hook take their bridge form in JSON.
  function replacer(key, value) {
    if (value === null || typeof value !== 'object') return value;
    if (isPlain(value)) {
      return typeof value[SERIALIZE_HOOK] === 'function' ? value[SERIALIZE_HOOK]() : value;
    }
    if (isMap(value)) return fromEntries(apply(mapEntries, value, []));
    if (isUint8Array(value)) return arrayFrom(value);
    if (isArrayBuffer(value)) return arrayFrom(new Bytes(value));
    if (typeof value[SERIALIZE_HOOK] === 'function') return value[SERIALIZE_HOOK]();
    return value;
  }

  // Buffers and views travel as their bytes, and so does a plain array of byte values; every
  // other payload (an array of anything else included) travels as JSON.
  function encode(payload) {
    const object = payload !== null && typeof payload === 'object';
    if (object && !isPlain(payload) && (isView(payload) || isArrayBuffer(payload))) {
      return { body: payload, type: 'application/octet-stream' };
    }
    if (isArray(payload) && isByteList(payload)) {
      return { body: new Bytes(payload), type: 'application/octet-stream' };
    }
    return { body: stringify(payload, replacer), type: 'application/json' };
  }

  const OWN_HEADERS = ['content-type', 'quarle-callback', 'quarle-error', 'quarle-invoke-key'];

  function sendByScheme(message) {
    const encoded = encode(message.payload);
    const headers = create(null);
    const given = message.options && message.options.headers;
    if (given) {
      for (const [name, value] of entries(given)) {
        if (!OWN_HEADERS.includes(String(name).toLowerCase())) headers[name] = value;
      }
    }
    headers['Content-Type'] = encoded.type;
    headers['Quarle-Callback'] = String(message.callback);
    headers['Quarle-Error'] = String(message.error);
    headers['Quarle-Invoke-Key'] = INVOKE_KEY;
    const init = create(null);
    init.method = 'POST';
    init.body = encoded.body;
    init.headers = headers;

    fetch(internals.convertFileSrc(message.cmd, 'ipc'), init)
      .then((response) => {
        const ok = response.headers.get('Quarle-Response') === 'ok';
        const type = (response.headers.get('Content-Type') || '').split(',')[0].trim();
        const body =
          type === 'application/json'
            ? response.text().then(parse)
            : type === 'text/plain'
              ? response.text()
              : response.arrayBuffer();
        return body.then((data) => ({ id: ok ? message.callback : message.error, data }));
      })
      .then(
        (result) => internals.runCallback(result.id, result.data),
        (error) => {
          console.warn('Quarle: the bridge scheme request failed; this page now sends calls ' +
                       'as script messages.', error);
          blocked = true;
          sendByScriptMessage(message);
        });
  }

  function sendByScriptMessage(message) {
    const options = create(null);
    if (message.options) {
      for (const [name, value] of entries(message.options)) options[name] = value;
    }
    options.customProtocolIpcBlocked = blocked;
    const out = create(null);
    out.cmd = message.cmd;
    out.callback = message.callback;
    out.error = message.error;
    out.payload = message.payload;
    out.options = options;
    out.__QUARLE_INVOKE_KEY__ = INVOKE_KEY;
    postScriptMessage(stringify(out, replacer));
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function postMessage(message) {
      if (blocked) {
        sendByScriptMessage(message);
      } else {
        sendByScheme(message);
      }
    },
  });
})();
