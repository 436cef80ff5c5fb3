// The page bridge end to end in the real web view, through a test build of the shell and the
// bridge (bridge_probe) whose test service answers with JSON, bytes and channel messages.

#include <algorithm>
#include <cstdio>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

// Runs `body` (an async function body that may use `invoke` and `bridge`) in the page and
// reports its value, or {thrown: error} when it throws.
std::string in_page(std::string_view body) {
  return "const done = arguments[arguments.length - 1];"
         "const bridge = window.__QUARLE_INTERNALS__;"
         "const invoke = (...a) => bridge.invoke(...a);"
         "const bytes = (b) => Array.from(new Uint8Array(b));"
         "const outcome = (p) => p.then((ok) => ({ok}), (err) => ({err}));"
         "(async () => {" +
         std::string(body) + "})().then(done, (e) => done({thrown: String(e)}));";
}

class BridgeProbe : public ProgramFixture {
 protected:
  void drive_probe(const std::string& url = "quarle://localhost/index.html") {
    auto env = program_env();
    env["QUARLE_WEBVIEW_AUTOMATION"] = "true";
    driver = take(harness::WebDriver::start({.env = env,
                                             .stdout_path = home->scratch() / "program.out",
                                             .stderr_path = home->scratch() / "program.err"}),
                  "driver");
    session = take(driver->new_session(QUARLE_BRIDGE_PROBE_PATH, {url}), "session");
  }
  nlohmann::json run(std::string_view body, nlohmann::json args = nlohmann::json::array()) {
    return take(session->execute_async(in_page(body), std::move(args)), "page");
  }
  std::string output() const { return harness::read_file(home->scratch() / "program.out"); }
  std::string errors() const { return harness::read_file(home->scratch() / "program.err"); }
  std::size_t count(const std::string& line) const {
    const std::string out = "\n" + output();
    std::size_t n = 0;
    for (auto at = out.find("\n" + line + "\n"); at != std::string::npos;
         at = out.find("\n" + line + "\n", at + 1)) {
      ++n;
    }
    return n;
  }
};

// Payloads as the page encodes them, and results as they come back, from the program's own
// pages and from a hosted page of another origin.
TEST_F(BridgeProbe, PayloadsAndResultsTravelOverTheBridgeScheme) {
  start_host();
  host->reply("/page.html", harness::Reply::html("<!doctype html><title>hosted</title>"));
  drive_probe();
  for (const bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "hosted page" : "local page");
    if (hosted) check(session->navigate(kServiceRoot + "page.html"), "navigate");
    const auto result = run(R"(
      const hook = {__QUARLE_TO_IPC_KEY__: () => 'hooked'};
      const buffer = new Uint8Array([3, 4]).buffer;
      const big = await invoke('plugin:probe|bytes', {size: 100000});
      const view = new Uint8Array(big);
      let intact = view.length === 100000;
      for (let i = 0; i < view.length; i++) intact &&= view[i] === ((i * 31 + (i >> 13)) & 255);
      return {
        none: await invoke('plugin:probe|echo'),
        json: await invoke('plugin:probe|echo', {a: 1, m: new Map([['k', 1]]),
                                                 u: new Uint8Array([1, 2]), b: buffer, h: hook}),
        u8: bytes(await invoke('plugin:probe|echo', new Uint8Array([0, 1, 255]))),
        u16: bytes(await invoke('plugin:probe|echo', new Uint16Array([258]))),
        buffer: bytes(await invoke('plugin:probe|echo', buffer)),
        byteList: bytes(await invoke('plugin:probe|echo', [104, 105])),
        list: await invoke('plugin:probe|echo', [1, 'x', 300]),
        intact,
        forgotten: await outcome(invoke('plugin:probe|forget')),
        badArgs: await outcome(invoke('plugin:probe|bytes', {size: -1})),
        noOrigin: await outcome(invoke('plugin:probe|no_origin')),
        noView: await outcome(invoke('plugin:probe|no_view')),
      };)");
    EXPECT_EQ(result, nlohmann::json::parse(R"({
      "none": {}, "json": {"a": 1, "m": {"k": 1}, "u": [1, 2], "b": [3, 4], "h": "hooked"},
      "u8": [0, 1, 255], "u16": [2, 1], "buffer": [3, 4], "byteList": [104, 105],
      "list": [1, "x", 300], "intact": true,
      "forgotten": {"err": "command plugin:probe|forget ended without an answer"},
      "badArgs": {"err": "invalid args `size` for command `bytes`: invalid value: -1, expected an integer from 0 to 18446744073709551615"},
      "noOrigin": {"err": "missing Origin header"},
      "noView": {"err": "failed to acquire webview reference"}})"));
  }
  EXPECT_EQ(count("request POST plugin:probe|echo"), 14U) << output();
  EXPECT_EQ(output().find("script-message"), std::string::npos) << output();
}

TEST_F(BridgeProbe, TheSchemeAnswersOptionsAndRefusesOtherMethods) {
  drive_probe();
  const auto result = run(R"(
    const answer = async (method) => {
      const r = await fetch('ipc://localhost/plugin%3Aprobe%7Cnoop', {method});
      return [r.status, r.headers.get('Content-Type'), await r.text()];
    };
    return {options: await answer('OPTIONS'), put: await answer('PUT'), get: await answer('GET')};)");
  EXPECT_EQ(result, nlohmann::json::parse(R"({
    "options": [200, null, ""],
    "put": [405, "text/plain", "only POST and OPTIONS are allowed"],
    "get": [405, "text/plain", "only POST and OPTIONS are allowed"]})"));
}

// The policy of blocked.html refuses the bridge scheme: the first call falls back to script
// messages, and so does every later one; results then come as result scripts.
TEST_F(BridgeProbe, AfterABlockedRequestCallsGoByScriptMessage) {
  drive_probe("quarle://localhost/blocked.html");
  const auto result = run(R"(
    const big = await invoke('plugin:probe|big', {count: 3000});
    return {
      first: await invoke('plugin:probe|echo', {a: 1}),
      second: await invoke('plugin:probe|echo', new Uint8Array([7, 8])),
      bytes: await invoke('plugin:probe|bytes', {size: 3}),
      big: big.length === 3000 && big.every((v, i) => v === i),
      refused: await outcome(invoke('plugin:event|listen')),
    };)");
  EXPECT_EQ(result, nlohmann::json::parse(R"({
    "first": {"a": 1}, "second": [7, 8], "bytes": [0, 31, 62], "big": true,
    "refused": {"err": "Command plugin:event|listen not allowed by ACL"}})"));
  EXPECT_EQ(count("script-message plugin:probe|echo blocked=true"), 2U) << output();
  EXPECT_EQ(count("script-message plugin:probe|big blocked=true"), 1U) << output();
  EXPECT_EQ(output().find("blocked=false"), std::string::npos) << output();
  EXPECT_EQ(output().find("request "), std::string::npos) << output();
}

// A page that posts script messages itself (it knows the key here only through the probe's
// test command) gets large results and bytes over response channels, through the data queue.
TEST_F(BridgeProbe, ScriptMessagesOfThePageItselfGetLargeResultsThroughTheDataQueue) {
  drive_probe();
  const auto result = run(R"(
    const key = await invoke('plugin:probe|key');
    const post = (cmd, payload) => new Promise((resolve, reject) => {
      const callback = bridge.transformCallback(resolve, true);
      const error = bridge.transformCallback(reject, true);
      window.ipc.postMessage(JSON.stringify(
        {cmd, callback, error, payload, __QUARLE_INVOKE_KEY__: key}));
    });
    const big = await post('plugin:probe|big', {count: 3000});
    const many = await post('plugin:probe|bytes', {size: 5000});
    return {
      big: big.length === 3000 && big.every((v, i) => v === i),
      bytes: many instanceof ArrayBuffer && many.byteLength,
      small: bytes(await post('plugin:probe|bytes', {size: 2})),
    };)");
  EXPECT_EQ(result, nlohmann::json::parse(R"({"big": true, "bytes": 5000, "small": [0, 31]})"));
  EXPECT_EQ(count("script-message plugin:probe|big blocked=false"), 1U) << output();
  EXPECT_EQ(count("request POST plugin:__QUARLE_CHANNEL__|fetch"), 2U) << output();
}

TEST_F(BridgeProbe, AChannelHandsOnManyMessagesInOrderThoughTheyArriveOutOfOrder) {
  drive_probe();
  const auto result = run(R"(
    const received = [];
    const arrivals = [];
    const channel = new ProbeChannel((m) => received.push(m.i));
    const inner = bridge.callbacks.get(channel.id);
    bridge.callbacks.set(channel.id, (m) => {
      arrivals.push(m.end ? 'end' : m.index);
      inner(m);
    });
    await invoke('plugin:probe|stream', {handler: channel, count: 301, every: 7});
    while (bridge.callbacks.has(channel.id)) await new Promise((r) => setTimeout(r, 20));
    const ordered = received.every((v, i) => v === i);
    let highest = -1;
    let overtaken = 0;  // messages that came after one with a higher index
    for (const v of arrivals) {
      if (v === 'end') continue;
      if (v < highest) overtaken++;
      highest = Math.max(highest, v);
    }
    const late = arrivals.slice(arrivals.indexOf('end') + 1);
    return {count: received.length, ordered, arrivedOutOfOrder: overtaken > 0,
            endOvertook: late.length > 0, end: arrivals.filter((v) => v === 'end').length};)");
  EXPECT_EQ(result, nlohmann::json::parse(R"({"count": 301, "ordered": true,
    "arrivedOutOfOrder": true, "endOvertook": true, "end": 1})"));
  // Every seventh message waited in the queue and was fetched.
  EXPECT_EQ(count("request POST plugin:__QUARLE_CHANNEL__|fetch"), 43U) << output();
}

// A wrong key is dropped over both transports: no HTTP answer, no callback, one line on
// standard error, and the key appears nowhere in the output.
TEST_F(BridgeProbe, AWrongKeyGetsNoAnswerAndNoKeyIsPrinted) {
  drive_probe();
  const auto result = run(R"(
    const key = await invoke('plugin:probe|key');
    const wrong = 'W' + key.slice(1);
    const request = await fetch('ipc://localhost/plugin%3Aprobe%7Cnoop', {method: 'POST',
        headers: {'Content-Type': 'application/json', 'Quarle-Callback': '1', 'Quarle-Error': '2',
                  'Quarle-Invoke-Key': wrong}, body: '{}'}).then((r) => r.status, (e) => 'failed');
    let settled = 0;
    const post = (k) => {
      const callback = bridge.transformCallback(() => settled++, true);
      const error = bridge.transformCallback(() => settled++, true);
      window.ipc.postMessage(JSON.stringify(
        {cmd: 'plugin:probe|noop', callback, error, payload: {}, __QUARLE_INVOKE_KEY__: k}));
    };
    post(wrong);
    await new Promise((r) => setTimeout(r, 1500));
    const afterWrong = settled;
    post(key);
    await new Promise((r) => setTimeout(r, 500));
    return {request, afterWrong, afterRight: settled, key, wrong};)");
  EXPECT_EQ(result["request"], "failed");
  EXPECT_EQ(result["afterWrong"], 0);
  EXPECT_EQ(result["afterRight"], 1);

  const std::string all = output() + errors();
  EXPECT_EQ(count("script-message plugin:probe|noop blocked=false"), 2U) << output();
  const std::string dropped = "bridge: dropped a call whose invoke key is wrong\n";
  EXPECT_NE(errors().find(dropped), std::string::npos) << errors();
  EXPECT_NE(errors().find(dropped, errors().find(dropped) + 1), std::string::npos) << errors();
  for (const auto& key : {result["key"].get<std::string>(), result["wrong"].get<std::string>()}) {
    ASSERT_EQ(key.size(), 20U);
    EXPECT_EQ(all.find(key), std::string::npos);
  }
}

// One batch of the soak: round trips `start` to `start + count - 1`, at most 64 at a time, in
// four kinds by number: JSON echoed, bytes echoed, a refused command, and a call with a channel
// of three messages. Each answer and channel message is counted where it arrives, so a lost one
// keeps the batch from ending and a second one is seen. The callbacks of a batch stay until the
// next batch ends; an answer that comes even later finds no callback, and the page's warning
// about it is counted. Reports the wrong answers, the deliveries beyond the first, the late
// answers and the probe's resident memory.
constexpr std::string_view kSoakBatch = R"(
  const [start, count] = arguments;
  const soak = window.soak ??= {late: 0, previous: []};
  if (!soak.hooked) {
    const warn = console.warn;
    console.warn = (...args) => {
      if (String(args[0]).includes('no callback')) soak.late++;
      warn.apply(console, args);
    };
    soak.hooked = true;
  }
  const ids = [];
  const wrong = [];
  let twice = 0;
  const fill = (i) => Uint8Array.from({length: i % 300 + 1}, (_, j) => (i + j) & 255);
  const sameBytes = (value, expected) => value instanceof ArrayBuffer &&
      value.byteLength === expected.length &&
      new Uint8Array(value).every((b, j) => b === expected[j]);
  // A callback that counts a second delivery of the same message (by `key`: one per call for
  // an answer, whether to its callback or its error callback, which share `seen`; one per index
  // for a channel).
  const counted = (handler, key = () => 0, seen = new Set()) => {
    const id = bridge.transformCallback((value) => {
      const k = key(value);
      if (seen.has(k)) twice++;
      seen.add(k);
      handler(value);
    });
    ids.push(id);
    return id;
  };
  const roundTrip = (i) => new Promise((resolve) => {
    const kind = i % 4;
    // Keys in alphabetical order, as the probe's JSON gives them back.
    const json = {i, nested: [i, {k: -i}], text: 'x'.repeat(i % 64)};
    let cmd = 'plugin:probe|echo';
    let payload = kind === 1 ? fill(i) : json;
    let waiting = 1;
    const done = () => { if (--waiting === 0) resolve(); };
    const answer = (ok) => (value) => {
      const right = kind === 0 ? ok && JSON.stringify(value) === JSON.stringify(json)
                  : kind === 1 ? ok && sameBytes(value, fill(i))
                  : kind === 2 ? !ok && value === 'Command plugin:event|listen not allowed by ACL'
                  : ok && value === null;
      if (!right) wrong.push({i, ok, value: JSON.stringify(value)?.slice(0, 120)});
      done();
    };
    if (kind === 2) {
      cmd = 'plugin:event|listen';
      payload = {event: 'soak', handler: 0};
    } else if (kind === 3) {
      cmd = 'plugin:probe|stream';
      waiting += 4;
      const channel = counted((m) => {
        if (!(m.end ? m.index === 3 : m.message.i === m.index)) {
          wrong.push({i, channel: JSON.stringify(m)});
        }
        done();
      }, (m) => (m.end ? 'end' : m.index));
      payload = {handler: {__QUARLE_TO_IPC_KEY__: () => `__CHANNEL__:${channel}`}, count: 3,
                 every: 0};
    }
    const answered = new Set();
    const callback = counted(answer(true), () => 0, answered);
    const error = counted(answer(false), () => 0, answered);
    bridge.ipc({cmd, callback, error, payload});
  });
  let next = start;
  const worker = async () => {
    while (next < start + count) await roundTrip(next++);
  };
  await Promise.all(Array.from({length: 64}, worker));
  for (const id of soak.previous) bridge.unregisterCallback(id);
  soak.previous = ids;
  return {wrong: wrong.slice(0, 5), wrongCount: wrong.length, twice, late: soak.late,
          rss: await invoke('plugin:probe|rss')};)";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine (up to 256 MiB), so the probe's resident
// memory grows by design in the sanitized build: there the soak checks the answers only.
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// Round trips over the bridge, many times: every answer arrives once and right, and the probe's
// resident memory at the end stays within a small bound of its memory after the first 1,000.
class BridgeSoak : public BridgeProbe {
 protected:
  void soak(int round_trips) {
    constexpr int kBatch = 1000;
    constexpr std::uint64_t kBoundKib = 8 * 1024;
    drive_probe();
    session->set_call_timeout(600s);
    std::uint64_t first_kib = 0;
    nlohmann::json last;
    for (int start = 0; start < round_trips; start += kBatch) {
      last = run(std::string(kSoakBatch), {start, std::min(kBatch, round_trips - start)});
      ASSERT_EQ(last["wrongCount"], 0) << "from " << start << ": " << last.dump();
      ASSERT_EQ(last["twice"], 0) << "from " << start << ": " << last.dump();
      if (start == 0) first_kib = last["rss"].get<std::uint64_t>();
    }
    // One more round trip, so that a late answer to the last batch is counted too.
    last = run(std::string(kSoakBatch), {round_trips, 1});
    EXPECT_EQ(last["late"], 0) << last.dump();
    EXPECT_EQ(last["twice"], 0) << last.dump();
    const auto end_kib = last["rss"].get<std::uint64_t>();
    std::printf(
        "bridge soak: %d round trips; resident memory after 1,000: %llu KiB, at the end: "
        "%llu KiB\n",
        round_trips, static_cast<unsigned long long>(first_kib),
        static_cast<unsigned long long>(end_kib));
    if (kResidentMemoryIsMeaningful) {
      EXPECT_LE(end_kib, first_kib + kBoundKib);
    }
    // Each echo (kinds 0 and 1 of the round trips 0 to round_trips) reached the bridge once.
    std::size_t echoes = 0;
    for (int i = 0; i <= round_trips; ++i) echoes += i % 4 < 2 ? 1 : 0;
    EXPECT_EQ(count("request POST plugin:probe|echo"), echoes);
  }
};

// The quick form that the integration tier runs; the full soak has the label "soak".
TEST_F(BridgeSoak, ThousandsOfRoundTripsArriveOnceEach) {
  soak(2000);
}

TEST_F(BridgeSoak, HundredThousandRoundTripsKeepMemoryFlat) {
  soak(100000);
}

}  // namespace
}  // namespace quarle::itest
