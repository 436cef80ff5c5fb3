/*
 * Implements the fixture that the integration tests share. SetUp makes a fresh temporary home and
 * puts an "xdg-open" script in its scratch "bin"; the script appends its arguments to the scratch
 * file "launched", and program_env puts that "bin" first on PATH, so launched() returns what the
 * program asked the desktop to open. start_program spawns the program directly, and drive starts
 * it under WebDriver; both send output to scratch files, which TearDown prints after a failure.
 * page_text, current_url and settle use the session, so drive must run before them.
 */
#include "program_fixture.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iostream>

namespace quarle::itest {

void ProgramFixture::SetUp() {
  home = std::make_unique<harness::TempHome>(take(harness::TempHome::create(), "home"));
  const auto bin = home->scratch() / "bin";
  std::filesystem::create_directories(bin);
  const auto script = bin / "xdg-open";
  // Each call appends one line holding all its arguments, so launched() gets one line per open.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '"
                        << (home->scratch() / "launched").string() << "'\n";
  ::chmod(script.c_str(), 0755);
}

void ProgramFixture::TearDown() {
  if (HasFailure()) {
    std::cerr << "--- program output ---\n"
              << harness::read_file(home->scratch() / "program.err") << "\n";
  }
  // The session is dropped before its driver, and the driver before the host, so each is gone
  // before what it depends on.
  session.reset();
  driver.reset();
  host.reset();
}

harness::TestHost& ProgramFixture::start_host() {
  host = take(harness::TestHost::start(), "test host");
  return *host;
}

harness::TestHost& ProgramFixture::start_host_without_update() {
  const std::string endpoint = QUARLE_UPDATE_ENDPOINT;
  const std::string origin = std::string("https://") + QUARLE_RELEASE_HOST_VALUE;
  start_host().reply(QUARLE_RELEASE_HOST_VALUE, endpoint.substr(origin.size()),
                     harness::Reply::with_status(204));
  return *host;
}

harness::EnvChanges ProgramFixture::program_env() const {
  auto env = home->environment();
  // A program started directly runs without automation; drive turns automation back on.
  env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;
  env["PATH"] = (home->scratch() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
  return env;
}

harness::Process ProgramFixture::start_program(const harness::EnvChanges& extra) {
  return take(harness::Process::spawn({.argv = {QUARLE_PROGRAM_PATH},
                                       .env = harness::merged(program_env(), extra),
                                       .working_directory = home->home(),
                                       .stdout_path = home->scratch() / "program.out",
                                       .stderr_path = home->scratch() / "program.err"}),
              "program");
}

harness::Session& ProgramFixture::drive(const harness::EnvChanges& extra) {
  auto env = harness::merged(program_env(), extra);
  // This is set after the merge, so an extra change cannot turn automation off under WebDriver.
  env["QUARLE_WEBVIEW_AUTOMATION"] = "true";
  driver = take(harness::WebDriver::start({.env = env,
                                           .stdout_path = home->scratch() / "program.out",
                                           .stderr_path = home->scratch() / "program.err"}),
                "driver");
  session = take(driver->new_session(QUARLE_PROGRAM_PATH), "session");
  return *session;
}

std::string ProgramFixture::launched() const {
  return harness::read_file(home->scratch() / "launched");
}

std::string ProgramFixture::page_text(std::string_view script) {
  const auto value = take(session->execute(script), "script");
  // A string result comes back bare; any other value comes back as JSON text, so the number 3
  // gives "3".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string ProgramFixture::current_url() {
  return take(session->url(), "url");
}

void ProgramFixture::settle() {
  // The script may be cut short by the very navigation it waits behind; that is fine.
  (void)session->execute_async(
      "const done = arguments[0]; setTimeout(() => setTimeout(done, 0), 0);");
  take(session->title(), "title");
}

}  // namespace quarle::itest
