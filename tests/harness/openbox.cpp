/*
 * Starts openbox for a test and waits until it manages the screen. start() refuses when WM_S0
 * already has an owner and spawns openbox with a fresh temporary home. It then polls every 20 ms
 * until openbox owns WM_S0, failing early if openbox exits or the time-out passes.
 */
#include "harness/openbox.hpp"

#include <thread>

#include "harness/x11.hpp"

namespace quarle::harness {

using namespace std::chrono_literals;

util::Result<std::unique_ptr<Openbox>> Openbox::start(std::chrono::milliseconds timeout) {
  auto probe = X11Probe::open();
  if (!probe) return std::unexpected(probe.error());
  if (probe->selection_owner("WM_S0") != 0) {
    return util::fail("a window manager already manages the screen");
  }
  auto home = TempHome::create("quarle-openbox");
  if (!home) return std::unexpected(home.error());
  auto process = Process::spawn({.argv = {"openbox", "--sm-disable"},
                                 .env = home->environment(),
                                 .working_directory = home->home(),
                                 .stdout_path = home->scratch() / "openbox.out",
                                 .stderr_path = home->scratch() / "openbox.err"});
  if (!process) return std::unexpected(process.error());

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (probe->selection_owner("WM_S0") == 0) {
    // A zero wait only checks whether openbox has already exited; if it has, its stderr goes into
    // the error.
    if (auto s = process->wait_for(0ms)) {
      return util::fail("openbox ended at start (" + s->describe() +
                        "): " + read_file(home->scratch() / "openbox.err"));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return util::fail("openbox did not take the screen within " +
                        std::to_string(timeout.count()) + " ms");
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::unique_ptr<Openbox>(new Openbox(std::move(*home), std::move(*process)));
}

Openbox::~Openbox() {
  // Openbox gets three seconds after SIGTERM before its process group is killed.
  process_.stop(3s);
}

}  // namespace quarle::harness
