/*
 * Starts a headless weston for one test, with a private temporary home and a socket name that
 * carries the test process's pid, so concurrent test processes do not collide. start spawns it and
 * polls every 20 ms until the socket appears in $XDG_RUNTIME_DIR, failing early if weston exits or
 * the time-out passes. The Weston object then keeps the home and the process alive, and
 * client_environment points a program at the socket.
 */
#include "harness/weston.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quarle::harness {

using namespace std::chrono_literals;

util::Result<std::unique_ptr<Weston>> Weston::start(int width, int height,
                                                    std::chrono::milliseconds timeout) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return util::fail("XDG_RUNTIME_DIR is not set");
  // The runtime directory's permissions are replaced with read, write and execute for the owner
  // only.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto home = TempHome::create("quarle-weston");
  if (!home) return std::unexpected(home.error());
  const std::string socket = "quarle-wayland-" + std::to_string(::getpid());
  auto env = home->environment();
  // The temporary home's environment is given the caller's runtime directory, so weston's socket
  // lands where the check below looks for it.
  env["XDG_RUNTIME_DIR"] = runtime;
  env["DISPLAY"] = std::nullopt;
  auto process = Process::spawn(
      {.argv = {"weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0",
                "--width=" + std::to_string(width), "--height=" + std::to_string(height)},
       .env = env,
       .working_directory = home->home(),
       .stdout_path = home->scratch() / "weston.out",
       .stderr_path = home->scratch() / "weston.err"});
  if (!process) return std::unexpected(process.error());

  const auto path = std::filesystem::path(runtime) / socket;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (auto s = process->wait_for(0ms)) {
      // weston's own stderr is appended so the failure message shows why it quit.
      return util::fail("weston ended at start (" + s->describe() +
                        "): " + read_file(home->scratch() / "weston.err"));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return util::fail("weston made no socket within " + std::to_string(timeout.count()) + " ms");
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::unique_ptr<Weston>(new Weston(std::move(*home), socket, std::move(*process)));
}

Weston::~Weston() {
  // The compositor gets up to 3 s to stop.
  process_.stop(3s);
}

EnvChanges Weston::client_environment() const {
  return {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", socket_}, {"DISPLAY", std::nullopt}};
}

}  // namespace quarle::harness
