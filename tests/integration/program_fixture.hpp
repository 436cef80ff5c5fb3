#pragma once

// What the program's integration tests share: a test host for the cloud host, a fresh home, a
// recording stand-in for the desktop's launcher, and ways to start the real program, directly
// or under WebDriver.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness/process.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"
#include "harness/webdriver.hpp"
#include "harness/x11.hpp"

namespace quarle::itest {

using namespace std::chrono_literals;

inline constexpr const char* kCloudHost = QUARLE_CLOUD_HOST_VALUE;
inline constexpr const char* kProductName = "Quarle Cloud";
inline constexpr const char* kStartPage = "quarle://localhost/index.html";
inline const std::string kServiceRoot = std::string("https://") + QUARLE_CLOUD_HOST_VALUE + "/";

template <typename T>
T take(util::Result<T> result, const char* what) {
  if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().message);
  return std::move(*result);
}

inline void check(util::Result<void> result, const char* what) {
  if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().message);
}

// Polls `condition` until it holds or `timeout` passes; true when it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

class ProgramFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the test host (most tests want the cloud host to answer).
  harness::TestHost& start_host();
  // Starts the test host with a release host that offers no update, so that the update check
  // has nothing to print.
  harness::TestHost& start_host_without_update();
  // The program's environment: the fresh home, no automation, and PATH led by the launcher
  // stand-ins ("xdg-open" records its arguments and succeeds).
  harness::EnvChanges program_env() const;
  harness::Process start_program(const harness::EnvChanges& extra = {});
  // Starts the program under WebDriver and returns the session on its web view.
  harness::Session& drive(const harness::EnvChanges& extra = {});

  // Every target the launcher stand-in was asked to open, one per line.
  std::string launched() const;

  // Runs a script in the page and returns its result as text.
  std::string page_text(std::string_view script);
  std::string current_url();
  // Returns once every navigation that the page has already started is over: a task queued in
  // the page behind them, then a driver command, which waits for a pending load to finish.
  void settle();

  std::unique_ptr<harness::TestHost> host;
  std::unique_ptr<harness::TempHome> home;
  std::unique_ptr<harness::WebDriver> driver;
  std::unique_ptr<harness::Session> session;
};

}  // namespace quarle::itest
