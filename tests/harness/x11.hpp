#pragma once

// Looks at the program's windows from outside, as the X server sees them: find a top-level
// window by title, its geometry and pixels, its size hints; close or resize it as a user or a
// window manager would.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::harness {

using XWindowId = unsigned long;

struct XGeometry {
  int x = 0;  // position of the client area on the root window
  int y = 0;
  int width = 0;
  int height = 0;
};

struct XSize {
  int width = 0;
  int height = 0;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct XImageData {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

class X11Probe {
 public:
  // Opens $DISPLAY (or `display`).
  static util::Result<X11Probe> open(const char* display = nullptr);
  X11Probe(X11Probe&&) noexcept;
  X11Probe& operator=(X11Probe&&) noexcept;
  ~X11Probe();

  // A top-level client window whose title (_NET_WM_NAME, else WM_NAME) is `title`, once it
  // is viewable.
  util::Result<XWindowId> wait_for_window(std::string_view title,
                                          std::chrono::milliseconds timeout);
  std::optional<XWindowId> find_window(std::string_view title);
  bool viewable(XWindowId window);
  // Whether a window manager has taken the window on (it has WM_STATE).
  bool managed(XWindowId window);

  // The client area (without a window manager's frame): size and position on the root.
  util::Result<XGeometry> geometry(XWindowId window);
  // Pixels of the client area, or of a part of it.
  util::Result<XImageData> pixels(XWindowId window, std::optional<XGeometry> area = std::nullopt);
  // WM_DELETE_WINDOW, as the close button of a window manager sends it.
  util::Result<void> close(XWindowId window);
  // A resize request on the client window (a window manager, if any, decides).
  util::Result<void> resize(XWindowId window, int width, int height);
  // A move request on the client window, as a user dragging it would make (a window manager, if
  // any, decides; with a frame the position is the frame's).
  util::Result<void> move(XWindowId window, int x, int y);
  // Asks the window manager to minimise the window, as its minimise button would.
  util::Result<void> iconify(XWindowId window);
  // Whether the window is minimised (WM_STATE is IconicState).
  bool iconic(XWindowId window);
  // Asks the window manager to add or remove a _NET_WM_STATE property such as
  // "_NET_WM_STATE_FULLSCREEN"; "maximized" stands for both maximised atoms.
  util::Result<void> request_state(XWindowId window, std::string_view state, bool on);
  // Whether the window's _NET_WM_STATE holds `state` ("maximized": both maximised atoms).
  bool has_state(XWindowId window, std::string_view state);
  // The minimum size from WM_NORMAL_HINTS, if the window sets one.
  util::Result<std::optional<XSize>> min_size(XWindowId window);
  std::optional<std::string> title(XWindowId window);

  // The owner of a selection such as WM_S0, or 0.
  XWindowId selection_owner(std::string_view selection);
  // The text of a selection such as PRIMARY or CLIPBOARD, as its owner hands it out (UTF-8).
  util::Result<std::string> selection_text(std::string_view selection,
                                           std::chrono::milliseconds timeout);

  struct Connection;

 private:
  std::optional<long> wm_state(XWindowId window);
  explicit X11Probe(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> c_;
};

}  // namespace quarle::harness
