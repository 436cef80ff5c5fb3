#pragma once

// A window manager for the tests that need one (maximise, minimise, full screen, frames):
// openbox on the current display, running from start() until the owner goes away.

#include <chrono>
#include <memory>

#include "harness/process.hpp"
#include "harness/temp_home.hpp"
#include "util/error.hpp"

namespace quarle::harness {

class Openbox {
 public:
  // Returns once openbox manages the screen (it owns the WM_S0 selection).
  static util::Result<std::unique_ptr<Openbox>> start(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~Openbox();
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;

  Process& process() { return process_; }

 private:
  Openbox(TempHome home, Process process) : home_(std::move(home)), process_(std::move(process)) {}
  TempHome home_;  // openbox keeps its own files away from the test's home
  Process process_;
};

}  // namespace quarle::harness
