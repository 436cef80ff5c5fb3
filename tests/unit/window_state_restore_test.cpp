/*
 * Tests the restore logic without a real window. restored_position places a record only if some
 * corner of its rectangle lies on a monitor, using the pre-maximise place for maximised records.
 * plan_restore turns a record and flags into an ordered list of window operations.
 * apply_operations runs them on a fake window and stops at the first failure.
 */
#include "session/window_state_restore.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window_state_test_window.hpp"

namespace quarle::session {
namespace {

// Sets only position and size. Every other field keeps its default.
SavedWindowState rect(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  SavedWindowState r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  return r;
}

TEST(WindowStateCornerRule, PlacesTheWindowOnlyWhenACornerIsOnAMonitor) {
  const std::vector<MonitorArea> one = {{0, 0, 1920, 1080}};
  // A second monitor to the left of the first, at negative coordinates.
  const std::vector<MonitorArea> two = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
  SavedWindowState maximized = rect(0, 0, 800, 600);  // where the maximised window sat
  maximized.maximized = true;
  maximized.prev_x = 300;
  maximized.prev_y = 200;
  SavedWindowState maximized_off = maximized;
  maximized_off.prev_x = 5000;

  struct Case {
    const char* name;
    SavedWindowState record;
    std::vector<MonitorArea> monitors;
    std::optional<PhysicalPosition> expected;
  };
  // Each case checks the rule that a corner must lie on a monitor. Take (-700,-500) with size
  // 800x600: its far corner (100,100) is on the monitor, so the place is kept. Left and top edges
  // count, so a far corner at exactly (0,0) is enough, but x = 1920 is already past a monitor that
  // spans 0 to 1920.
  const std::vector<Case> cases = {
      {"inside", rect(100, 50, 800, 600), one, PhysicalPosition{100, 50}},
      {"on no monitor (disconnected)", rect(2500, 100, 800, 600), one, std::nullopt},
      {"only the far corner on screen", rect(-700, -500, 800, 600), one,
       PhysicalPosition{-700, -500}},
      {"far corner exactly on the edge", rect(-800, -600, 800, 600), one,
       PhysicalPosition{-800, -600}},
      {"just past the right edge", rect(1920, 0, 100, 100), one, std::nullopt},
      {"just past the bottom edge", rect(0, 1080, 100, 100), one, std::nullopt},
      {"over two monitors", rect(-200, 100, 800, 600), two, PhysicalPosition{-200, 100}},
      {"on the second monitor only", rect(-1000, 100, 300, 300), two, PhysicalPosition{-1000, 100}},
      {"no monitors", rect(0, 0, 10, 10), {}, std::nullopt},
      {"maximised: the place before maximising", maximized, one, PhysicalPosition{300, 200}},
      {"maximised: that place off screen", maximized_off, one, std::nullopt},
      {"extremes do not overflow", rect(2147483647, 2147483647, 4294967295U, 4294967295U), one,
       std::nullopt},
      {"extremes reaching back", rect(-2147483648, -2147483648, 2147483748U, 2147483748U), one,
       PhysicalPosition{-2147483648, -2147483648}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restored_position(c.record, c.monitors), c.expected) << c.name;
  }
}

TEST(WindowStateRestorePlan, AppliesTheChosenPartsInOrder) {
  SavedWindowState r = rect(100, 50, 1000, 700);
  r.maximized = true;
  r.prev_x = 40;
  r.prev_y = 30;
  r.fullscreen = true;
  r.decorated = false;
  const std::vector<MonitorArea> one = {{0, 0, 1920, 1080}};

  // The fixed order is decorations, position (the pre-maximise 40,30), size, maximise, fullscreen,
  // then show and focus for a visible record.
  const std::vector<WindowOperation> all = {SetDecorations{false},
                                            SetPosition{{40, 30}},
                                            SetSize{{1000, 700}},
                                            Maximize{},
                                            SetFullscreen{true},
                                            Show{},
                                            Focus{}};
  EXPECT_EQ(plan_restore(r, StateFlags::all(), one, true), all);

  // Where the compositor owns positions, none is set, even one that is on a monitor.
  std::vector<WindowOperation> no_position = all;
  // Index 1 is SetPosition, the only step that differs when positions cannot be set.
  no_position.erase(no_position.begin() + 1);
  EXPECT_EQ(plan_restore(r, StateFlags::all(), one, false), no_position);

  // A hidden, unmaximised record under some of the flags.
  r.visible = false;
  r.maximized = false;
  const StateFlags some(StateFlags::kSize | StateFlags::kVisible | StateFlags::kMaximized |
                        StateFlags::kFullscreen);
  // Without the position and decorations flags those steps go. A hidden record gets no show or
  // focus, and an unmaximised one gets no maximise, which leaves size and fullscreen.
  EXPECT_EQ(plan_restore(r, some, one, true),
            (std::vector<WindowOperation>{SetSize{{1000, 700}}, SetFullscreen{true}}));
  EXPECT_TRUE(plan_restore(r, StateFlags(0), one, true).empty());
}

TEST(WindowStateRestorePlan, StopsAtTheFirstFailedOperation) {
  testing::FakeWindow window;
  // Every method named in failing reports an error instead of acting.
  window.failing = {"set_size"};
  const std::vector<WindowOperation> ops = {SetDecorations{false}, SetSize{{1, 1}}, Show{}};
  const auto done = apply_operations(window, ops);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message, "set_size failed");
  // Only the step before the failure ran. Show was never attempted.
  EXPECT_EQ(window.log, std::vector<std::string>{"set_decorations(0)"});
}

}  // namespace
}  // namespace quarle::session
