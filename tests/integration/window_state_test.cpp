// The main window's geometry and state kept between runs in the real program, under a window
// manager: the file written at exit, what a restart restores, and the cases where nothing may be
// recorded or written.

#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "harness/openbox.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

class WindowState : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host_without_update();
  }

  fs::path state_file() const {
    return home->config_home() / "com.tessilar.quarle.cloud" / ".window-state.json";
  }
  nlohmann::json saved() const { return nlohmann::json::parse(harness::read_file(state_file())); }

  void with_window_manager() { wm = take(harness::Openbox::start(), "openbox"); }

  // Starts the program and returns its window once it is shown (and managed, with a window
  // manager running).
  harness::XWindowId open(const harness::EnvChanges& extra = {}) {
    program.reset();
    program.emplace(start_program(extra));
    const auto window = take(x.wait_for_window(kProductName, 30s), "window");
    if (wm) {
      EXPECT_TRUE(eventually([&] { return x.managed(window); }, 10s));
    }
    return window;
  }

  // Closes the window as its close button would and waits for the program's normal end.
  void close(harness::XWindowId window) {
    check(x.close(window), "close");
    const auto status = program->wait_for(30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
  }

  // Gives the window a size and a place as a user would, and returns its client area once the
  // window manager has applied both.
  harness::XGeometry place(harness::XWindowId window) {
    const auto before = take(x.geometry(window), "geometry");
    check(x.resize(window, 1000, 700), "resize");
    check(x.move(window, 240, 130), "move");
    EXPECT_TRUE(eventually(
        [&] {
          const auto g = take(x.geometry(window), "geometry");
          return g.width == 1000 && g.height == 700 && g.x != before.x;
        },
        10s));
    // A user lets go of the window before doing anything else with it; the program reports a
    // geometry once it has stayed for a moment, which on a busy machine can take a while.
    std::this_thread::sleep_for(1s);
    return take(x.geometry(window), "geometry");
  }

  // Waits until the window's client area is `expected` and stays so for a moment; the position
  // may be off by `slack` pixels.
  bool settles_at(harness::XWindowId window, const harness::XGeometry& expected, int slack = 0) {
    const auto same = [&] {
      const auto g = x.geometry(window);
      return g && std::abs(g->x - expected.x) <= slack && std::abs(g->y - expected.y) <= slack &&
             g->width == expected.width && g->height == expected.height;
    };
    if (!eventually(same, 10s)) return false;
    std::this_thread::sleep_for(300ms);
    return same();
  }

  std::unique_ptr<harness::Openbox> wm;
  std::optional<harness::Process> program;
  harness::X11Probe x = take(harness::X11Probe::open(), "display");
};

std::string describe(const harness::XGeometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
         "+" + std::to_string(g.y);
}

TEST_F(WindowState, AFirstRunOpensAtTheDefinedSizeAndWritesOneEntryAtExit) {
  with_window_manager();
  const auto window = open();
  const auto shown = take(x.geometry(window), "geometry");
  EXPECT_EQ(shown.width, 1280);
  EXPECT_EQ(shown.height, 860);
  // Nothing is written while the program runs.
  EXPECT_FALSE(fs::exists(state_file()));
  close(window);

  const std::string text = harness::read_file(state_file());
  const auto state = nlohmann::json::parse(text);
  ASSERT_EQ(state.size(), 1U) << text;
  const auto& main = state.at("main");
  EXPECT_EQ(main.at("width"), 1280);
  EXPECT_EQ(main.at("height"), 860);
  EXPECT_EQ(main.at("maximized"), false);
  EXPECT_EQ(main.at("visible"), true);
  EXPECT_EQ(main.at("decorated"), true);
  EXPECT_EQ(main.at("fullscreen"), false);
  // The exact layout: two-space indentation, the keys in their order, no final line break.
  const std::string expected =
      "{\n  \"main\": {\n    \"width\": 1280,\n    \"height\": 860,\n"
      "    \"x\": " +
      main.at("x").dump() + ",\n    \"y\": " + main.at("y").dump() +
      ",\n    \"prev_x\": " + main.at("prev_x").dump() +
      ",\n    \"prev_y\": " + main.at("prev_y").dump() +
      ",\n    \"maximized\": false,\n    \"visible\": true,\n"
      "    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(harness::read_file(home->scratch() / "program.err"), "");
}

TEST_F(WindowState, ARestartRestoresTheSizeAndPlaceTheUserGaveTheWindow) {
  with_window_manager();
  auto window = open();
  const auto placed = place(window);
  close(window);
  EXPECT_EQ(saved().at("main").at("width"), 1000);
  EXPECT_EQ(saved().at("main").at("height"), 700);

  window = open();
  EXPECT_TRUE(settles_at(window, placed))
      << "expected " << describe(placed) << ", got " << describe(take(x.geometry(window), "g"));
  // Closed unchanged, the file keeps the size and place (the previous place may follow the
  // window manager's moves while it maps the window).
  auto before = saved().at("main");
  close(window);
  auto after = saved().at("main");
  for (auto* record : {&before, &after}) {
    record->erase("prev_x");
    record->erase("prev_y");
  }
  EXPECT_EQ(after, before);
}

TEST_F(WindowState, AWindowClosedMaximisedReopensMaximisedOverItsStoredSize) {
  with_window_manager();
  auto window = open();
  const auto normal = place(window);
  check(x.request_state(window, "maximized", true), "maximise");
  ASSERT_TRUE(eventually([&] { return x.has_state(window, "maximized"); }, 10s));
  ASSERT_TRUE(eventually([&] { return take(x.geometry(window), "geometry").width > 1000; }, 10s));
  close(window);
  const auto main = saved().at("main");
  EXPECT_EQ(main.at("maximized"), true);
  EXPECT_EQ(main.at("width"), 1000);
  EXPECT_EQ(main.at("height"), 700);

  // Two more runs: one closed maximised again, then one taken out of maximisation, where the
  // window has its stored size and place again.
  for (const bool last : {false, true}) {
    window = open();
    ASSERT_TRUE(eventually([&] { return x.has_state(window, "maximized"); }, 10s)) << saved();
    if (!last) {
      std::this_thread::sleep_for(500ms);
      close(window);
      continue;
    }
    check(x.request_state(window, "maximized", false), "unmaximise");
    // The window manager's frame border, which it takes away while the window is maximised,
    // can shift the place by a pixel.
    EXPECT_TRUE(settles_at(window, normal, 2))
        << "expected " << describe(normal) << ", got " << describe(take(x.geometry(window), "g"))
        << " from " << saved();
  }
}

TEST_F(WindowState, AWindowClosedMinimisedKeepsItsGeometry) {
  with_window_manager();
  auto window = open();
  const auto normal = place(window);
  check(x.iconify(window), "minimise");
  ASSERT_TRUE(eventually([&] { return x.iconic(window); }, 10s));
  close(window);
  EXPECT_EQ(saved().at("main").at("width"), 1000);
  EXPECT_EQ(saved().at("main").at("height"), 700);

  window = open();
  EXPECT_TRUE(settles_at(window, normal))
      << "expected " << describe(normal) << ", got " << describe(take(x.geometry(window), "g"));
}

TEST_F(WindowState, ARelativeConfigHomeIsIgnored) {
  const auto window = open({{"XDG_CONFIG_HOME", "relative/config"}});
  close(window);
  EXPECT_TRUE(fs::exists(state_file()));
  EXPECT_FALSE(fs::exists(home->home() / "relative"));
}

TEST_F(WindowState, AReadOnlyConfigDirectoryEndsTheProgramNormallyAndSilently) {
  // An old file in a directory that cannot be written: a bind mount of this test's own mount
  // namespace, since a root process ignores mode bits.
  const fs::path dir = state_file().parent_path();
  fs::create_directories(dir);
  const std::string old = "{\"main\": [1000, 700, 5, 6, 5, 6, false, true, true, false]}";
  std::ofstream(state_file()) << old;
  ASSERT_EQ(::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

  const auto window = open();
  // The array form was read: the window has the stored size.
  EXPECT_EQ(take(x.geometry(window), "geometry").width, 1000);
  close(window);
  EXPECT_EQ(harness::read_file(state_file()), old);
  EXPECT_EQ(harness::read_file(home->scratch() / "program.err"), "");
  EXPECT_EQ(harness::read_file(home->scratch() / "program.out"), "");
  ::umount2(dir.c_str(), MNT_DETACH);
}

TEST_F(WindowState, AtScaleTwoTheFileHoldsPhysicalPixelsAndARestartRestoresTheWindow) {
  // No window manager: the X server applies moves and resizes as asked.
  const harness::EnvChanges scaled{{"GDK_SCALE", "2"}};
  auto window = open(scaled);
  const auto first = take(x.geometry(window), "geometry");
  EXPECT_EQ(first.width, 2560);
  EXPECT_EQ(first.height, 1720);
  check(x.resize(window, 2000, 1400), "resize");
  check(x.move(window, 100, 60), "move");
  const harness::XGeometry placed{100, 60, 2000, 1400};
  ASSERT_TRUE(settles_at(window, placed)) << describe(take(x.geometry(window), "g"));
  close(window);
  const auto main = saved().at("main");
  EXPECT_EQ(main.at("width"), 2000);
  EXPECT_EQ(main.at("height"), 1400);
  EXPECT_EQ(main.at("x"), 100);
  EXPECT_EQ(main.at("y"), 60);

  window = open(scaled);
  EXPECT_TRUE(settles_at(window, placed)) << describe(take(x.geometry(window), "g"));
}

TEST_F(WindowState, PagesCannotCallTheWindowStateCommands) {
  drive();
  for (const char* command : {"save_window_state", "restore_state", "filename"}) {
    const std::string name = std::string("plugin:window-state|") + command;
    const auto result =
        take(session->execute_async("const [cmd, done] = arguments;"
                                    "window.__QUARLE_INTERNALS__.invoke(cmd, {label: 'main'})"
                                    "  .then((r) => done({ok: r}), (e) => done({err: e}));",
                                    {name}),
             "invoke");
    EXPECT_EQ(result, nlohmann::json({{"err", "Command " + name + " not allowed by ACL"}}));
  }
}

}  // namespace
}  // namespace quarle::itest
