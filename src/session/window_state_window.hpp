#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "util/error.hpp"

namespace quarle::session {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

// A monitor's area in desktop coordinates, physical pixels.
struct MonitorArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the window-state service needs of a window. The shell supplies the real one; every call
// happens on the main thread. Sizes are the content's, positions the frame's, physical pixels.
class StateWindow {
 public:
  virtual ~StateWindow() = default;

  virtual const std::string& label() const = 0;
  // False where the compositor owns positions (Wayland): positions are then neither read, nor
  // set, nor recorded from move events.
  virtual bool positions_known() const = 0;

  virtual util::Result<PhysicalSize> inner_size() const = 0;
  virtual util::Result<PhysicalPosition> outer_position() const = 0;
  virtual util::Result<bool> is_maximized() const = 0;
  virtual util::Result<bool> is_minimized() const = 0;
  virtual util::Result<bool> is_visible() const = 0;
  virtual util::Result<bool> is_decorated() const = 0;
  virtual util::Result<bool> is_fullscreen() const = 0;
  virtual util::Result<std::vector<MonitorArea>> monitors() const = 0;

  virtual util::Result<void> set_decorations(bool decorated) = 0;
  virtual util::Result<void> set_position(PhysicalPosition position) = 0;
  virtual util::Result<void> set_size(PhysicalSize size) = 0;
  virtual util::Result<void> maximize() = 0;
  virtual util::Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual util::Result<void> show() = 0;
  virtual util::Result<void> focus() = 0;
};

// The window events the service follows.
struct WindowResized {
  PhysicalSize size;  // new content size
};
struct WindowMoved {
  PhysicalPosition position;  // new frame position
};
struct WindowCloseRequested {};
using WindowEvent = std::variant<WindowResized, WindowMoved, WindowCloseRequested>;

}  // namespace quarle::session
