// Remote automation of the web view: WebDriver gets a session on the program only when
// QUARLE_WEBVIEW_AUTOMATION is exactly "true". With any other value the program runs as usual,
// its web view is not under automation, and the driver is refused.

#include <ostream>

#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

struct AutomationCase {
  const char* name;
  std::optional<std::string> value;  // nullopt: the variable is not set
  bool allowed;
};

void PrintTo(const AutomationCase& c, std::ostream* out) {
  *out << c.name;
}

class Automation : public ProgramFixture, public testing::WithParamInterface<AutomationCase> {};

TEST_P(Automation, OnlyTheExactValueTrueLetsWebDriverStartASession) {
  start_host();
  host->reply("/healthz", harness::Reply::with_status(204));
  // The hosted page reports whether it finds itself under remote control.
  host->reply("/", harness::Reply::html("<!doctype html><title>hosted</title><script>"
                                        "fetch('/report?webdriver=' + navigator.webdriver);"
                                        "</script>"));
  host->reply("/report", harness::Reply::with_status(204));
  const harness::EnvChanges variable = {{"QUARLE_WEBVIEW_AUTOMATION", GetParam().value}};

  // Started as usual, the program hands the window over to the service; the page is under
  // remote control only where automation is allowed.
  {
    auto program = start_program(variable);
    const auto report = host->wait_for_request("/report", 30s);
    ASSERT_TRUE(report) << "the hosted page did not load";
    EXPECT_EQ(report->query, GetParam().allowed ? "webdriver=true" : "webdriver=false");
  }

  // Started by the driver, the program lets it in only where automation is allowed. Asking for
  // the program by name makes the driver answer once it has talked to the program; without a
  // name it would wait for ever where automation is not allowed. The client's time-out stays
  // as a guard.
  driver = take(harness::WebDriver::start({.env = harness::merged(program_env(), variable),
                                           .stdout_path = home->scratch() / "program.out",
                                           .stderr_path = home->scratch() / "program.err"}),
                "driver");
  auto made = driver->new_session(QUARLE_PROGRAM_PATH, {}, 60s, {{"browserName", kProductName}});
  if (GetParam().allowed) {
    ASSERT_TRUE(made) << made.error().message;
    session = std::move(*made);
    EXPECT_EQ(page_text("return String(navigator.webdriver);"), "true");
  } else {
    ASSERT_FALSE(made) << "a session was created";
    EXPECT_NE(made.error().message.find("session not created"), std::string::npos)
        << made.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(Variable, Automation,
                         testing::Values(AutomationCase{"Exact", "true", true},
                                         AutomationCase{"Unset", std::nullopt, false},
                                         AutomationCase{"Empty", "", false},
                                         AutomationCase{"False", "false", false},
                                         AutomationCase{"One", "1", false},
                                         AutomationCase{"Upper", "TRUE", false},
                                         AutomationCase{"Capital", "True", false},
                                         AutomationCase{"LeadingSpace", " true", false},
                                         AutomationCase{"TrailingNewline", "true\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarle::itest
