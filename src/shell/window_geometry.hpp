#pragma once

// A window's size, position and state in physical pixels, its monitors, and its resize, move
// and close-request events. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "util/error.hpp"

namespace quarle::shell {

class Window;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A monitor's area in desktop coordinates.
struct PixelRect {
  PixelPoint origin;
  PixelSize size;
};

struct GeometryEvent {
  enum class Kind {
    Resized,         // `size` holds the new content size
    Moved,           // `position` holds the new frame position
    CloseRequested,  // the user asked to close; the close goes ahead after the handler
  };
  Kind kind = Kind::Resized;
  PixelSize size;
  PixelPoint position;
};

// Sizes are the content's (without a frame or client-side decorations), positions the frame's;
// both are logical values times the window's scale factor. Fails once the window is gone.
class WindowGeometry {
 public:
  // For a window of the application; it may outlive the window.
  static std::unique_ptr<WindowGeometry> of(Window& window);
  ~WindowGeometry();
  WindowGeometry(const WindowGeometry&) = delete;
  WindowGeometry& operator=(const WindowGeometry&) = delete;

  // False where the compositor owns window positions (Wayland): the position read there is
  // made up and a move is ignored.
  bool positions_known() const;

  util::Result<PixelSize> inner_size() const;
  util::Result<PixelPoint> outer_position() const;
  util::Result<bool> is_maximized() const;
  util::Result<bool> is_minimized() const;
  util::Result<bool> is_visible() const;
  util::Result<bool> is_decorated() const;
  util::Result<bool> is_fullscreen() const;
  util::Result<std::vector<PixelRect>> monitors() const;

  util::Result<void> set_decorations(bool decorated);
  util::Result<void> set_position(PixelPoint position);
  util::Result<void> set_size(PixelSize size);
  util::Result<void> maximize();
  util::Result<void> set_fullscreen(bool fullscreen);
  util::Result<void> show();
  // Raises the window and gives it the input focus, if it is shown and not minimised.
  util::Result<void> focus();
  // Brings a minimised window back.
  util::Result<void> deiconify();

  // Delivers the window's events to `handler`, on the main thread, for as long as this object
  // lives. Moves and resizes are reported once the geometry has stayed unchanged for a moment
  // (a burst of changes is one change), and only where it differs from what was last reported or
  // what the window had when it was subscribed to; a close request reports them first.
  void subscribe(std::function<void(const GeometryEvent&)> handler);

  struct Impl;
  // Only the shell can name Impl, so only the shell makes these.
  explicit WindowGeometry(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarle::shell
