#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarle::config {

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct LogicalSize {
  int width = 0;
  int height = 0;
};

// How a window and its web view are built; sizes are logical pixels.
struct WindowDefinition {
  std::string label;
  std::string url;  // the first document of the web view
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<int> min_width;
  std::optional<int> min_height;
  std::optional<int> max_width;
  std::optional<int> max_height;
  std::optional<Rgba> background;  // window and web view; none keeps the toolkit's colours
  bool visible = true;
  bool resizable = true;
  bool decorated = true;
  bool maximized = false;
  bool fullscreen = false;
  // Scripts of the window's own, run in its top frame after every other start-up script.
  std::vector<std::string> initialization_scripts;
};

}  // namespace quarle::config
