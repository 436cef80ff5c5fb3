#pragma once

#include <cstdint>
#include <span>

namespace quarle::config {

// Raw RGBA pixels of icons/32x32.png, decoded when the program is built.
extern const std::uint32_t kWindowIconWidth;
extern const std::uint32_t kWindowIconHeight;
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace quarle::config
