// The application's life as the shell runs it, watched from outside through a probe program
// whose services report every hook: order of set-up, window-ready and run events, the exit code,
// the relaunch, and the fatal start-up failures.

#include <glib.h>

#include <csignal>
#include <sstream>

#include "program_fixture.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::itest {
namespace {

class ShellLife : public ProgramFixture {
 protected:
  harness::Process start_probe(std::vector<std::string> args) {
    args.insert(args.begin(), QUARLE_SHELL_PROBE_PATH);
    return take(harness::Process::spawn({.argv = args,
                                         .env = program_env(),
                                         .working_directory = home->home(),
                                         .stdout_path = home->scratch() / "probe.out",
                                         .stderr_path = home->scratch() / "program.err"}),
                "probe");
  }
  std::string output() const { return harness::read_file(home->scratch() / "probe.out"); }
};

// The updater is the one service with configuration; the others get null.
constexpr std::string_view kUpdaterConfig = "setup updater {\"endpoints\":[\"";

TEST_F(ShellLife, ServicesSeeSetUpWindowsAndEventsInRegistrationOrder) {
  auto probe = start_probe({"exit", "7"});
  const auto status = probe.wait_for(60s);
  ASSERT_TRUE(status) << output();
  EXPECT_TRUE(status->exited_with(7)) << status->describe();

  std::istringstream lines(output());
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  ASSERT_EQ(seen.size(), 15U) << output();
  EXPECT_EQ(seen[0], "start args=2");
  EXPECT_EQ(seen[1], "setup first null");
  EXPECT_TRUE(seen[2].starts_with(kUpdaterConfig)) << seen[2];
  EXPECT_NE(seen[2].find("\"pubkey\":\""), std::string::npos);
  const std::vector<std::string> rest = {"setup last null",          "setup-step",
                                         "window-ready first probe", "window-ready updater probe",
                                         "window-ready last probe",  "window-created",
                                         "event first ready",        "event updater ready",
                                         "event last ready",         "event first exit",
                                         "event updater exit",       "event last exit"};
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 3, seen.end()), rest);
}

TEST_F(ShellLife, ClosingTheLastWindowEndsTheLoopWithZero) {
  auto x = take(harness::X11Probe::open(), "display");
  auto probe = start_probe({"close"});
  check(x.close(take(x.wait_for_window("Shell probe", 30s), "window")), "close");
  const auto status = probe.wait_for(30s);
  ASSERT_TRUE(status) << output();
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  EXPECT_TRUE(output().ends_with("event first exit\nevent updater exit\nevent last exit\n"))
      << output();
}

// Exit neither waits for a task that runs on (a download, a sleeping relaunch step) nor runs
// work that tasks post or spawn once it has begun.
TEST_F(ShellLife, ClosingEndsTheProcessAtOnceWhileATaskStillRuns) {
  auto x = take(harness::X11Probe::open(), "display");
  auto probe = start_probe({"busy-exit"});
  const auto window = take(x.wait_for_window("Shell probe", 30s), "window");
  // Both tasks have started (a task still queued when the window closes never starts).
  ASSERT_TRUE(eventually([&] {
    const auto out = output();
    return out.find("busy task running") != std::string::npos &&
           out.find("late task waiting") != std::string::npos;
  })) << output();

  check(x.close(window), "close");
  const auto closed = std::chrono::steady_clock::now();
  const auto status = probe.wait_for(30s);
  const auto took = std::chrono::steady_clock::now() - closed;
  ASSERT_TRUE(status) << output();
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  EXPECT_LT(took, 1s);

  const auto out = output();
  EXPECT_NE(out.find("event last exit\nlate task acted\n"), std::string::npos) << out;
  for (const char* never : {"late post ran", "late task ran", "busy task ended"}) {
    EXPECT_EQ(out.find(never), std::string::npos) << never << "\n" << out;
  }
}

// A page's request body reaches the scheme's handler whole, however large.
TEST_F(ShellLife, ALargeRequestBodyReachesTheSchemeWhole) {
  std::vector<std::uint8_t> body(16U << 20);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = std::uint8_t(i * 31 + (i >> 13));
  util::CPtr<GChecksum, g_checksum_free> sha(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sha.get(), body.data(), gssize(body.size()));

  auto probe = start_probe({"echo-body"});
  const auto status = probe.wait_for(60s);
  ASSERT_TRUE(status) << output();
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  EXPECT_NE(
      output().find(std::string("report 200 16777216 ") + g_checksum_get_string(sha.get()) + "\n"),
      std::string::npos)
      << output();
}

TEST_F(ShellLife, ARelaunchRunsTheExitSequenceThenStartsTheProgramAgainWithItsArguments) {
  auto probe = start_probe({"relaunch"});
  const auto status = probe.wait_for(60s);
  ASSERT_TRUE(status) << output();
  EXPECT_TRUE(status->exited_with(0)) << status->describe();
  // The new process writes to the same output; it ends itself once its window is up.
  ASSERT_TRUE(eventually(
      [&] { return output().find("start relaunched args=1") != std::string::npos; }, 30s))
      << output();
  const auto out = output();
  EXPECT_LT(out.find("event last exit"), out.find("start relaunched"));
  ASSERT_TRUE(eventually(
      [&] {
        const auto o = output();
        return o.find("event last exit", o.find("start relaunched")) != std::string::npos;
      },
      30s))
      << output();
}

TEST_F(ShellLife, AFailingSetUpStepIsFatal) {
  auto probe = start_probe({"fail-setup"});
  const auto status = probe.wait_for(60s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signaled && status->signal == SIGABRT) << status->describe();
  EXPECT_NE(harness::read_file(home->scratch() / "program.err").find("Failed to setup app: boom\n"),
            std::string::npos);
}

TEST_F(ShellLife, AFailingServiceStopsAssemblyAndIsNamed) {
  auto probe = start_probe({"fail-service"});
  const auto status = probe.wait_for(60s);
  ASSERT_TRUE(status);
  const auto out = output();
  EXPECT_NE(out.find("build failed: failed to initialize plugin `updater`: no luck"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("setup last"), std::string::npos) << out;
  EXPECT_EQ(out.find("setup-step"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarle::itest
