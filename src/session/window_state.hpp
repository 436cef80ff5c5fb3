#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quarle::session {

// One window's remembered geometry and state. Sizes are the content's, positions the frame's,
// both in physical pixels.
struct SavedWindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the most recent recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const SavedWindowState&) const = default;
  // The default record stands for "nothing saved".
  bool is_default() const { return *this == SavedWindowState{}; }
};

// Records by window label; ordered, so the file is written in a stable order.
using WindowStateCache = std::map<std::string, SavedWindowState, std::less<>>;

// Which parts of the state are saved and restored.
class StateFlags {
 public:
  static constexpr std::uint32_t kSize = 1;
  static constexpr std::uint32_t kPosition = 2;
  static constexpr std::uint32_t kMaximized = 4;
  static constexpr std::uint32_t kVisible = 8;
  static constexpr std::uint32_t kDecorations = 16;
  static constexpr std::uint32_t kFullscreen = 32;
  static constexpr std::uint32_t kAll = 63;

  constexpr StateFlags() = default;
  // Bits outside kAll are dropped; callers check them first where they come from outside.
  constexpr explicit StateFlags(std::uint32_t bits) : bits_(bits & kAll) {}
  static constexpr StateFlags all() { return StateFlags(kAll); }
  static constexpr bool valid_bits(std::uint64_t bits) { return bits <= kAll; }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr bool has(std::uint32_t flag) const { return (bits_ & flag) != 0; }
  constexpr bool operator==(const StateFlags&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

// The state file's name inside the application configuration directory.
inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

}  // namespace quarle::session
