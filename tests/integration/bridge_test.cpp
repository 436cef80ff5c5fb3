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
    host->reply("/healthz", qt::Reply::hang());  // the start page stays on screen
    host->reply("/page.html", qt::Reply::html("<!doctype html><title>hosted</title><p>hosted"));
  }

  nlohmann::json invoke(const std::string& command,
                        const nlohmann::json& payload = nlohmann::json::object()) {
    return take(session->execute_async(kInvoke, {command, payload}), "invoke");
  }
  void open_hosted(const std::string& path = "page.html") {
    check(session->navigate(kServiceRoot + path), "navigate");
  }
  std::string errors() const { return qt::read_file(home->scratch() / "program.err"); }
};

TEST_F(Bridge, RefusesUngrantedAndUnknownCommandsFromTheStartPageAndTheHostedPage) {
  drive();
  for (const bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "hosted page" : "start page");
    if (hosted) open_hosted();
    EXPECT_EQ(current_url(), hosted ? kServiceRoot + "page.html" : std::string(kStartPage));
    EXPECT_EQ(invoke("plugin:event|listen"),
              nlohmann::json({{"err", "Command plugin:event|listen not allowed by ACL"}}));
    EXPECT_EQ(invoke("x"), nlohmann::json({{"err", "Command x not found"}}));
    // Granted, but no service of this program has the command yet.
    EXPECT_EQ(invoke("plugin:notification|show"),
              nlohmann::json({{"err", "Command show not found"}}));
  }
}

}  // namespace
}  // namespace quarle::itest
