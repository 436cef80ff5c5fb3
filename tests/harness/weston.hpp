#pragma once

// A headless Wayland compositor for the tests that run the program under Wayland: weston on a
// socket of its own in $XDG_RUNTIME_DIR, running from start() until the owner goes away.

#include <chrono>
#include <memory>
#include <string>

#include "harness/process.hpp"
#include "harness/temp_home.hpp"
#include "util/error.hpp"

namespace quarle::harness {

class Weston {
 public:
  // Returns once the compositor's socket exists; its one output has the given size.
  static util::Result<std::unique_ptr<Weston>> start(
      int width, int height, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // The environment of a program that should use this compositor: GDK_BACKEND, WAYLAND_DISPLAY,
  // and no X display.
  EnvChanges client_environment() const;

 private:
  Weston(TempHome home, std::string socket, Process process)
      : home_(std::move(home)), socket_(std::move(socket)), process_(std::move(process)) {}
  TempHome home_;
  std::string socket_;
  Process process_;
};

}  // namespace quarle::harness
