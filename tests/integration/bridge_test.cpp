// The page bridge in the release program: calls from the start page and from a hosted page on
// the cloud host, refusals, a wrong key, the fall-back to script messages, and frames that must
// not reach native code.

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

// Calls a command through the bridge global and reports {ok: result} or {err: error}.
constexpr const char* kInvoke =
    "const [cmd, payload, done] = arguments;"
    "window.__QUARLE_INTERNALS__.invoke(cmd, payload)"
    "  .then((r) => done({ok: r}), (e) => done({err: e}));";

class Bridge : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    host->reply("/healthz", harness::Reply::hang());  // the start page stays on screen
    host->reply("/page.html",
                harness::Reply::html("<!doctype html><title>hosted</title><p>hosted"));
  }

  nlohmann::json invoke(const std::string& command,
                        const nlohmann::json& payload = nlohmann::json::object()) {
    return take(session->execute_async(kInvoke, {command, payload}), "invoke");
  }
  void open_hosted(const std::string& path = "page.html") {
    check(session->navigate(kServiceRoot + path), "navigate");
  }
  std::string errors() const { return harness::read_file(home->scratch() / "program.err"); }
};

TEST_F(Bridge, RefusesUngrantedAndUnknownCommandsFromTheStartPageAndTheHostedPage) {
  drive();
  for (const bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "hosted page" : "start page");
    if (hosted) open_hosted();
    EXPECT_EQ(current_url(), hosted ? kServiceRoot + "page.html" : std::string(kStartPage));
    take(session->execute("window.warned = []; const warn = console.warn;"
                          "console.warn = (...a) => { warned.push(String(a[0])); warn(...a); };"),
         "watch");
    EXPECT_EQ(invoke("plugin:event|listen"),
              nlohmann::json({{"err", "Command plugin:event|listen not allowed by ACL"}}));
    EXPECT_EQ(invoke("x"), nlohmann::json({{"err", "Command x not found"}}));
    // Granted, but no service of this program has the command yet.
    EXPECT_EQ(invoke("plugin:notification|show"),
              nlohmann::json({{"err", "Command show not found"}}));
    // The start page's policy refuses the bridge scheme: its first call fell back to script
    // messages, the later ones went there directly. The hosted page used the scheme.
    const auto warned = take(session->execute("return warned;"), "warnings");
    EXPECT_EQ(warned.size(), hosted ? 0U : 1U) << warned;
    if (!hosted) {
      EXPECT_TRUE(
          warned[0].get<std::string>().starts_with("Quarle: the bridge scheme request failed"));
    }
  }
}

TEST_F(Bridge, AWrongKeyGetsNoAnswer) {
  drive();
  open_hosted();
  const std::string wrong = "wrongkey0123456789ab";
  const auto result = take(session->execute_async(R"(
    const [wrong, done] = arguments;
    const bridge = window.__QUARLE_INTERNALS__;
    let settled = 0;
    const callback = bridge.transformCallback(() => settled++, true);
    const error = bridge.transformCallback(() => settled++, true);
    window.ipc.postMessage(JSON.stringify({cmd: 'plugin:event|listen', callback, error,
                                           payload: {}, __QUARLE_INVOKE_KEY__: wrong}));
    fetch('ipc://localhost/plugin%3Aevent%7Clisten', {method: 'POST', body: '{}', headers: {
        'Content-Type': 'application/json', 'Quarle-Invoke-Key': wrong,
        'Quarle-Callback': String(callback), 'Quarle-Error': String(error)}})
      .then((r) => r.status, () => 'failed')
      .then((request) => setTimeout(() => done({request, settled}), 1000));)",
                                                  {wrong}),
                           "page");
  EXPECT_EQ(result, nlohmann::json({{"request", "failed"}, {"settled", 0}}));
  const std::string err = errors();
  const std::string dropped = "bridge: dropped a call whose invoke key is wrong\n";
  EXPECT_NE(err.find(dropped), std::string::npos) << err;
  EXPECT_NE(err.find(dropped, err.find(dropped) + 1), std::string::npos) << err;
  EXPECT_EQ((err + harness::read_file(home->scratch() / "program.out")).find(wrong),
            std::string::npos);
}

// Frames inside a hosted page: none has the bridge global or window.ipc, and what they post to
// the web view's handler themselves is dropped (without the key, the page's console says why).
TEST_F(Bridge, SubframesOfAHostedPageCannotCallThroughTheirOwnWindow) {
  const std::string forged =
      R"(const post = (k) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify()"
      R"(  {cmd: 'plugin:notification|notify', callback: 1, error: 2, payload: {}, ...k}));)"
      R"(post({__QUARLE_INVOKE_KEY__: 'aaaaaaaaaaaaaaaaaaaa'});)"
      R"(post({});)"
      R"(const seen = {bridge: typeof window.__QUARLE_INTERNALS__, ipc: typeof window.ipc,)"
      R"(  host: typeof window.__QUARLE_HOST__};)";
  // The data: frame has an origin of its own: it reports to the page by message.
  const std::string data_frame =
      "<script>" + forged +
      R"(fetch('ipc://localhost/plugin%3Anotification%7Cnotify', {method: 'POST', body: '{}',)"
      R"(  headers: {'Quarle-Invoke-Key': 'aaaaaaaaaaaaaaaaaaaa', 'Quarle-Callback': '1',)"
      R"(  'Quarle-Error': '2'}}).then((r) => r.status, () => 'failed'))"
      R"(.then((fetched) => parent.postMessage({...seen, fetched}, '*'));</script>)";
  host->reply("/inner.html", harness::Reply::html("<!doctype html><title>inner</title>"));
  host->reply("/frames.html", harness::Reply::html("<!doctype html><title>frames</title>"
                                                   "<iframe id=same src='/inner.html'></iframe>"
                                                   "<iframe id=blank src='about:blank'></iframe>"
                                                   "<iframe id=srcdoc srcdoc='<p>inline'></iframe>"
                                                   "<iframe id=data></iframe>"));
  drive();
  open_hosted("frames.html");
  const auto result = take(session->execute_async(R"(
    const [dataFrame, forged, done] = arguments;
    const errors = [];
    const warnings = [];
    console.error = (m) => errors.push(String(m));
    console.warn = (m) => warnings.push(String(m));
    const result = {};
    window.addEventListener('message', (e) => { result.data = e.data; });
    document.getElementById('data').src = 'data:text/html,' + encodeURIComponent(dataFrame);
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    (async () => {
      while (document.getElementById('same').contentDocument.readyState !== 'complete') await wait(20);
      for (const id of ['same', 'blank', 'srcdoc']) {
        result[id] = document.getElementById(id).contentWindow.eval(forged + 'seen');
      }
      while (!result.data) await wait(20);
      await wait(1000);
      done({...result, errors, warnings});
    })();)",
                                                  {data_frame, forged}),
                           "page");
  const auto none =
      nlohmann::json({{"bridge", "undefined"}, {"ipc", "undefined"}, {"host", "undefined"}});
  for (const char* frame : {"same", "blank", "srcdoc"}) EXPECT_EQ(result[frame], none) << frame;
  auto data = none;
  data["fetched"] = 500;  // its Origin is "null": no URL, so the request is malformed
  EXPECT_EQ(result["data"], data);
  // The keyless messages met the parser: one console message each, in the top frame; the
  // others were dropped for their key. No callback was ever run.
  EXPECT_EQ(result["errors"],
            nlohmann::json(std::vector<std::string>(4, "missing field `__QUARLE_INVOKE_KEY__`")));
  EXPECT_EQ(result["warnings"], nlohmann::json::array());
  std::size_t dropped = 0;
  const std::string err = errors();
  for (auto at = err.find("dropped a call whose invoke key is wrong"); at != std::string::npos;
       at = err.find("dropped a call whose invoke key is wrong", at + 1)) {
    ++dropped;
  }
  EXPECT_EQ(dropped, 4U) << err;
}

}  // namespace
}  // namespace quarle::itest
