#pragma once

#include <memory>

#include "util/error.hpp"

namespace quarle::shell {

// Initialises GTK on the calling (main) thread; fails when no display can be opened.
util::Result<void> init_toolkit();

// The main loop of the process: runs until quit() and returns the code given there.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  int run();
  // Ends run() with `code`; the first request wins. Main thread only.
  void quit(int code);
  bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarle::shell
