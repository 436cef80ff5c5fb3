/*
 * Tests WindowStateService, which keeps a cache of records by window label and keeps it current.
 * restore_state and window_ready apply a record or record a live window. handle_event follows
 * moves, resizes and close requests, except while restoring, while minimised, or for maximised
 * resizes. save_window_state refreshes live windows through a lookup and writes the cache to the
 * directory given at construction. The command helpers validate flags and labels before calling
 * the service.
 */
#include "session/window_state_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "session/window_state_commands.hpp"
#include "session/window_state_refresh.hpp"
#include "window_state_test_window.hpp"

namespace quarle::session {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;

SavedWindowState saved(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) {
  SavedWindowState r;
  r.width = w;
  r.height = h;
  r.x = x;
  r.y = y;
  return r;
}

// The map is captured by value, and unknown labels yield nullptr, which is how a save or command
// sees no live window.
WindowLookup lookup_of(std::map<std::string, StateWindow*> windows) {
  return [windows](std::string_view label) -> StateWindow* {
    const auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second;
  };
}

TEST(WindowStateService, RestoresASavedRecordInOrder) {
  SavedWindowState r = saved(1000, 700, 500, 400);
  r.maximized = true;  // closed while maximised: comes back at the place before maximising
  r.prev_x = 120;
  r.prev_y = 80;
  // No directory is given, so the service cannot save, but restoring needs none.
  WindowStateService service(std::nullopt, {{"main", r}});
  FakeWindow window;
  ASSERT_TRUE(service.restore_state(window, StateFlags::all()).has_value());
  EXPECT_EQ(window.log, (std::vector<std::string>{"set_decorations(1)", "set_position(120,80)",
                                                  "set_size(1000x700)", "maximize",
                                                  "set_fullscreen(0)", "show", "focus"}));
  // The window's place is now the previous one, so the move that maximising reports keeps it,
  // and a second run closed maximised still comes back there.
  auto restored = r;
  restored.x = 120;
  restored.y = 80;
  // After restoring a maximised record the cached x and y are the pre-maximise place (120,80), so
  // the window's own place and the cache agree.
  EXPECT_EQ(service.snapshot().at("main"), restored);
  window.maximized = true;
  // The move that maximising reports updates x and y but leaves prev at 120,80, so a later save
  // still restores there.
  service.handle_event(window, WindowMoved{{0, 0}});
  const auto moved = service.snapshot().at("main");
  EXPECT_EQ((std::vector<int>{moved.x, moved.y, moved.prev_x, moved.prev_y}),
            (std::vector<int>{0, 0, 120, 80}));

  // Not maximised, applying changes nothing in the cache.
  r.maximized = false;
  WindowStateService normal(std::nullopt, {{"main", r}});
  FakeWindow other;
  ASSERT_TRUE(normal.restore_state(other, StateFlags::all()).has_value());
  EXPECT_EQ(normal.snapshot().at("main"), r);
}

TEST(WindowStateService, WithNothingSavedRecordsTheWindowAsItIs) {
  // A missing entry and an all-default entry (width 0) are both treated as nothing saved: only
  // show and focus run, and the window's current size and place are recorded.
  for (const bool default_entry : {false, true}) {
    WindowStateCache cache;
    if (default_entry) cache["main"] = SavedWindowState{};
    WindowStateService service(std::nullopt, cache);
    FakeWindow window;
    window.size = {1280, 860};
    window.position = {33, 44};
    ASSERT_TRUE(service.restore_state(window, StateFlags::all()).has_value());
    EXPECT_EQ(window.log, (std::vector<std::string>{"show", "focus"})) << default_entry;
    SavedWindowState expected = saved(1280, 860, 33, 44);
    expected.visible = false;  // read before the window was shown
    EXPECT_EQ(service.snapshot().at("main"), expected);
  }

  // Where positions are unknown the stored place stays the default one.
  WindowStateService service(std::nullopt, {});
  FakeWindow wayland;
  wayland.known_positions = false;
  // Only size and position are selected, so neither show nor focus runs, and an unknown position
  // applies nothing at all.
  ASSERT_TRUE(service.restore_state(wayland, StateFlags(StateFlags::kSize | StateFlags::kPosition))
                  .has_value());
  EXPECT_TRUE(wayland.log.empty());
  // The size comes from the fake window, and the position stays 0,0 because it cannot be read.
  EXPECT_EQ(service.snapshot().at("main"), saved(800, 600, 0, 0));

  // A failed query stores nothing.
  WindowStateService failing_service(std::nullopt, {});
  FakeWindow failing;
  failing.failing = {"is_decorated"};
  const auto failed = failing_service.restore_state(failing, StateFlags::all());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "is_decorated failed");
  // On a failed query the entry is not created at all.
  EXPECT_TRUE(failing_service.snapshot().empty());
}

TEST(WindowStateService, WindowReadyKeepsAnEntryEvenWhenRestoreFails) {
  WindowStateService service(std::nullopt, {});
  FakeWindow window;
  window.failing = {"inner_size"};
  // Even though reading the size fails, a default entry is created so that later events are
  // followed.
  service.window_ready(window);
  EXPECT_EQ(service.snapshot().at("main"), SavedWindowState{});

  // With an entry, moves are now recorded.
  window.failing.clear();
  service.handle_event(window, WindowMoved{{7, 8}});
  EXPECT_EQ(service.snapshot().at("main").x, 7);
}

TEST(WindowStateService, MovesKeepThePreviousPlaceAndResizesSkipMaximisedWindows) {
  WindowStateService service(std::nullopt, {{"main", saved(800, 600, 0, 0)}});
  FakeWindow window;

  // Each recorded move shifts the previous x and y into prev_x and prev_y: after (100,50) then
  // (300,80), prev is (100,50).
  service.handle_event(window, WindowMoved{{100, 50}});
  service.handle_event(window, WindowMoved{{300, 80}});
  auto r = service.snapshot().at("main");
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.prev_x, r.prev_y}), (std::vector<int>{300, 80, 100, 50}));

  // Maximising moves the window; that move is recorded, so prev_x/prev_y keep the place before.
  window.maximized = true;
  service.handle_event(window, WindowMoved{{0, 0}});
  // Resizes while maximised are ignored, so width stays 800 and the normal size survives.
  service.handle_event(window, WindowResized{{1920, 1080}});
  r = service.snapshot().at("main");
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.prev_x, r.prev_y}), (std::vector<int>{0, 0, 300, 80}));
  EXPECT_EQ(r.width, 800U);

  // Minimised: neither moves nor resizes count.
  window.maximized = false;
  window.minimized = true;
  service.handle_event(window, WindowMoved{{-32000, -32000}});
  service.handle_event(window, WindowResized{{160, 28}});
  EXPECT_EQ(service.snapshot().at("main"), r);

  // A failed query counts as "no".
  window.minimized = false;
  // Both queries fail and count as "no", so the resize and the move are both recorded.
  window.failing = {"is_maximized", "is_minimized"};
  service.handle_event(window, WindowResized{{1024, 768}});
  service.handle_event(window, WindowMoved{{5, 6}});
  r = service.snapshot().at("main");
  EXPECT_EQ(r.width, 1024U);
  EXPECT_EQ(r.x, 5);

  // Windows without an entry are not followed.
  FakeWindow other("other");
  // Events only update existing entries and never add one.
  service.handle_event(other, WindowMoved{{1, 1}});
  EXPECT_FALSE(service.snapshot().contains("other"));
}

TEST(WindowStateService, EventsFollowOnlyTheConfiguredParts) {
  WindowStateSettings settings;
  // Only the visibility part is followed, so moves and resizes leave the record as it was.
  settings.flags = StateFlags(StateFlags::kVisible);
  WindowStateService service(std::nullopt, {{"main", saved(800, 600, 1, 2)}}, settings);
  FakeWindow window;
  service.handle_event(window, WindowMoved{{100, 50}});
  service.handle_event(window, WindowResized{{300, 200}});
  EXPECT_EQ(service.snapshot().at("main"), saved(800, 600, 1, 2));

  // Where the compositor owns positions, a reported one is not recorded.
  WindowStateService wayland_service(std::nullopt, {{"main", saved(800, 600, 1, 2)}});
  window.known_positions = false;
  // With positions unknown the move is skipped, and the close-time refresh keeps x, y and prev
  // while still reading the size.
  wayland_service.handle_event(window, WindowMoved{{26, 23}});
  wayland_service.handle_event(window, WindowCloseRequested{});
  const auto r = wayland_service.snapshot().at("main");
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.prev_x, r.prev_y}), (std::vector<int>{1, 2, 0, 0}));
  EXPECT_EQ(r.width, 800U);  // the content's size is still read
}

TEST(WindowStateService, EventsDuringARestoreAreNotRecorded) {
  WindowStateService service(std::nullopt, {{"main", saved(1000, 700, 100, 50)}});
  FakeWindow window;
  // The toolkit reports the restore's own changes while it is being applied.
  window.during_change = [&] {
    service.handle_event(window, WindowResized{{1, 1}});
    service.handle_event(window, WindowMoved{{2, 2}});
  };
  ASSERT_TRUE(service.restore_state(window, StateFlags::all()).has_value());
  EXPECT_EQ(service.snapshot().at("main"), saved(1000, 700, 100, 50));

  // Afterwards they count again.
  window.during_change = nullptr;
  service.handle_event(window, WindowResized{{640, 480}});
  EXPECT_EQ(service.snapshot().at("main").width, 640U);
}

TEST(WindowStateService, CloseRequestRefreshesFromTheWindow) {
  struct Case {
    const char* name;
    bool maximized;
    bool minimized;
    PhysicalSize size;
    SavedWindowState expected;
  };
  const SavedWindowState before = saved(800, 600, 10, 20);
  SavedWindowState moved = saved(1024, 768, 300, 200);
  moved.fullscreen = true;
  SavedWindowState maximized = before;
  maximized.maximized = true;
  maximized.fullscreen = true;
  SavedWindowState minimized = before;
  minimized.fullscreen = true;
  SavedWindowState zero = before;
  zero.x = 300;
  zero.y = 200;
  zero.fullscreen = true;
  // On close the record is refreshed from the window. Normal takes size and place. Maximised keeps
  // the old size and place and sets maximized. Minimised keeps them too. A zero width or height
  // keeps the old size but takes the place. Fullscreen is read in every case.
  const std::vector<Case> cases = {
      {"normal", false, false, {1024, 768}, moved},
      {"maximised", true, false, {1920, 1080}, maximized},
      {"minimised", false, true, {1024, 768}, minimized},
      {"zero size", false, false, {0, 0}, zero},
      {"zero width", false, false, {0, 768}, zero},
  };
  for (const auto& c : cases) {
    WindowStateService service(std::nullopt, {{"main", before}});
    FakeWindow window;
    window.visible = true;
    window.fullscreen = true;
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.size = c.size;
    window.position = {300, 200};
    service.handle_event(window, WindowCloseRequested{});
    EXPECT_EQ(service.snapshot().at("main"), c.expected) << c.name;
  }
}

TEST(WindowStateRefresh, StopsAtTheFirstFailedQuery) {
  FakeWindow window;
  window.fullscreen = true;
  window.failing = {"is_decorated"};
  SavedWindowState r;
  // Fullscreen is queried before decorations and size after, so the record is left partly updated
  // up to the failing query.
  const auto done = refresh_from_window(window, r, StateFlags::all());
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message, "is_decorated failed");
  EXPECT_TRUE(r.fullscreen);  // read before the failure
  EXPECT_EQ(r.width, 0U);     // never reached

  // Only the chosen parts are queried.
  window.failing = {"inner_size",   "outer_position", "is_minimized",
                    "is_maximized", "is_visible",     "is_decorated"};
  // Every other query would fail, so success proves that only fullscreen was asked.
  EXPECT_TRUE(refresh_from_window(window, r, StateFlags(StateFlags::kFullscreen)).has_value());
}

class WindowStateSave : public ::testing::Test {
 protected:
  // The app directory sits one level below a per-process directory, and removing that parent makes
  // every test start with no directory, so saving must create it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarle-state-save-" + std::to_string(::getpid())) /
           "com.tessilar.quarle.cloud";
    fs::remove_all(dir_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  std::string file_text() const {
    std::ifstream in(dir_ / ".window-state.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

TEST_F(WindowStateSave, RefreshesLiveWindowsAndWritesEveryEntry) {
  // "gone" has no live window in the lookup, so its cached record is written unchanged.
  WindowStateService service(dir_, {{"gone", saved(1, 2, 3, 4)}, {"main", saved(0, 0, 0, 0)}});
  FakeWindow window;
  window.size = {1280, 860};
  window.position = {-5, 6};
  window.visible = true;
  ASSERT_TRUE(
      service.save_window_state(StateFlags::all(), lookup_of({{"main", &window}})).has_value());
  const auto reloaded = WindowStateService::load(dir_)->snapshot();
  EXPECT_EQ(reloaded.at("main"), saved(1280, 860, -5, 6));
  EXPECT_EQ(reloaded.at("gone"), saved(1, 2, 3, 4));
  // The written text ends at the closing brace with no trailing newline.
  EXPECT_EQ(file_text().back(), '}');
}

TEST_F(WindowStateSave, AFailedQueryOrNoHomeWritesNothing) {
  WindowStateService service(dir_, {{"main", saved(1, 2, 3, 4)}});
  // An empty lookup refreshes nothing and simply writes the cache.
  ASSERT_TRUE(service.save_window_state(StateFlags::all(), {}).has_value());
  const std::string written = file_text();

  FakeWindow window;
  window.failing = {"is_visible"};
  const auto failed = service.save_window_state(StateFlags::all(), lookup_of({{"main", &window}}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "is_visible failed");
  // The failed refresh aborts the save, so the earlier file is kept byte for byte.
  EXPECT_EQ(file_text(), written);

  WindowStateService homeless(std::nullopt, {});
  // Without a directory there is nowhere to write, so the save fails.
  EXPECT_FALSE(homeless.save_window_state(StateFlags::all(), {}).has_value());
}

TEST_F(WindowStateSave, ARunAndTheNextOne) {
  // First run: no file. The window opens at its defined size and is followed until it closes.
  auto first = WindowStateService::load(dir_);
  EXPECT_TRUE(first->snapshot().empty());
  FakeWindow window;
  window.size = {1280, 860};
  window.position = {320, 110};
  // With no entry, window_ready records the window's current state instead of restoring.
  first->window_ready(window);
  window.log.clear();
  first->handle_event(window, WindowMoved{{100, 50}});
  first->handle_event(window, WindowResized{{1000, 700}});
  window.size = {1000, 700};
  window.position = {100, 50};
  window.maximized = true;  // closed while maximised
  // Maximising moves to (0,0) but keeps prev at (100,50). The close request then keeps the
  // 1000x700 size and marks the record maximised.
  first->handle_event(window, WindowMoved{{0, 0}});
  window.position = {0, 0};
  first->handle_event(window, WindowCloseRequested{});
  ASSERT_TRUE(first->save_window_state(first->flags(), {}).has_value());

  // Next run: the window is placed where it was before maximising, sized, then maximised.
  auto next = WindowStateService::load(dir_);
  FakeWindow reopened;
  next->window_ready(reopened);
  // The second run positions at the pre-maximise place, sizes, then maximises, in the plan's fixed
  // order.
  EXPECT_EQ(reopened.log, (std::vector<std::string>{"set_decorations(1)", "set_position(100,50)",
                                                    "set_size(1000x700)", "maximize",
                                                    "set_fullscreen(0)", "show", "focus"}));
}

TEST(WindowStateCommands, CheckTheirArguments) {
  const StateFlags configured = StateFlags::all();
  // No flags in the call means the configured ones, and 0 is a valid empty selection.
  EXPECT_EQ(command_flags(std::nullopt, configured).value(), configured);
  EXPECT_EQ(command_flags(0, configured).value(), StateFlags(0));
  EXPECT_EQ(command_flags(63, configured).value(), StateFlags::all());
  // Anything above 63 is refused, including a value beyond 32 bits, and the message repeats the
  // number given.
  for (const std::uint64_t bad : {64ULL, 65ULL, 4294967296ULL}) {
    const auto refused = command_flags(bad, configured);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Invalid state flags bits: " + std::to_string(bad));
  }

  WindowStateService service(std::nullopt, {});
  FakeWindow window;
  const auto lookup = lookup_of({{"main", &window}});
  // The label is looked up among live windows, and "settings" is not among them.
  const auto unknown = restore_state_command(service, "settings", std::nullopt, lookup);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "Couldn't find window with label: settings");
  const auto bad_flags = save_window_state_command(service, 64, lookup);
  ASSERT_FALSE(bad_flags.has_value());
  EXPECT_EQ(bad_flags.error().message, "Invalid state flags bits: 64");
  EXPECT_TRUE(restore_state_command(service, "main", StateFlags::kSize, lookup).has_value());
  EXPECT_EQ(filename_command(service), ".window-state.json");
}

}  // namespace
}  // namespace quarle::session
