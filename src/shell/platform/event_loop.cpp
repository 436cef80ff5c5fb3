/*
 * Brings up GTK, naming the display variables when that fails, and wraps one GLib main loop. quit
 * stores only the first exit code before stopping the loop. run clears the code first, so a loop
 * stopped by other means returns 0.
 */
#include "shell/event_loop.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "util/gobject_ptr.hpp"

namespace quarle::shell {

util::Result<void> init_toolkit() {
  if (gtk_init_check(nullptr, nullptr)) return {};
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string reason = "cannot open display";
  // When both variables are unset or empty, the reason says so. When DISPLAY is set, its value is
  // appended, as in "cannot open display :1". When only WAYLAND_DISPLAY is set, the text stays
  // bare.
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    reason += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else if (display != nullptr && *display != '\0') {
    reason += std::string(" ") + display;
  }
  return util::fail(reason);
}

struct EventLoop::Impl {
  util::CPtr<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(nullptr, FALSE)};
  std::optional<int> code;
};

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {}

EventLoop::~EventLoop() = default;

int EventLoop::run() {
  impl_->code.reset();
  g_main_loop_run(impl_->loop.get());
  return impl_->code.value_or(0);
}

void EventLoop::quit(int code) {
  if (impl_->code) return;
  impl_->code = code;
  g_main_loop_quit(impl_->loop.get());
}

bool EventLoop::running() const {
  return g_main_loop_is_running(impl_->loop.get());
}

}  // namespace quarle::shell
