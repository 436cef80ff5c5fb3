// Runs in the bridge probe's page (by WebDriver, as an asynchronous script). Arguments: the
// measurement ("noop", "noopGet", "upload" or "download"), the payload size in bytes, the number of
// batches, the calls in a batch, and the callback. Times batches of bridge calls and of plain
// fetches of the same bytes from a custom scheme, alternating the two, and reports the time per
// call of each batch in milliseconds. (The page's clock ticks in whole milliseconds; a batch
// spans many ticks.)
const [kind, size, runs, batch, done] = arguments;
const bridge = window.__QUARLE_INTERNALS__;
const payload = new Uint8Array(size);
for (let i = 0; i < size; i++) payload[i] = (i * 7) & 255;

const ways = {
  // The same bytes both ways: "{}" as a JSON body, "null" back.
  noop: {
    bridge: () => bridge.invoke('plugin:probe|noop'),
    raw: () => fetch('raw://localhost/noop', {method: 'POST', body: '{}',
                                              headers: {'Content-Type': 'application/json'}})
                 .then((r) => r.json()),
  },
  // Against the plainest fetch: a GET with no body.
  noopGet: {
    bridge: () => bridge.invoke('plugin:probe|noop'),
    raw: () => fetch('raw://localhost/noop').then((r) => r.json()),
  },
  upload: {
    bridge: () => bridge.invoke('plugin:probe|sink', payload),
    raw: () => fetch('raw://localhost/sink', {method: 'POST', body: payload}).then((r) => r.json()),
  },
  download: {
    bridge: () => bridge.invoke('plugin:probe|bytes', {size}),
    raw: () => fetch(`raw://localhost/bytes?size=${size}`).then((r) => r.arrayBuffer()),
  },
}[kind];

(async () => {
  const times = {bridge: [], raw: []};
  const check = (value) => {
    const ok = kind.startsWith('noop') ? value === null
             : kind === 'upload' ? value === size : value.byteLength === size;
    if (!ok) throw new Error(`unexpected answer ${value}`);
  };
  // Warm-up runs, not counted.
  for (let i = 0; i < Math.min(runs, 20); i++) {
    check(await ways.bridge());
    check(await ways.raw());
  }
  for (let i = 0; i < runs; i++) {
    for (const way of i % 2 ? ['raw', 'bridge'] : ['bridge', 'raw']) {
      const start = performance.now();
      for (let j = 0; j < batch; j++) check(await ways[way]());
      times[way].push((performance.now() - start) / batch);
    }
  }
  return times;
})().then(done, (e) => done({error: String(e)}));
