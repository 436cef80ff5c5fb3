// The main window as a user meets it: size, limits, colour before the first paint, where its
// web data lives, and how the program ends.

#include <sys/stat.h>

#include <csignal>
#include <ostream>

#include "harness/openbox.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

using MainWindow = ProgramFixture;

// With both display variables removed the program must abort with SIGABRT, with the backend error
// at the start of its stderr, before it creates either its data or its config directory.
TEST_F(MainWindow, WithoutADisplayTheProgramAbortsAndWritesNothing) {
  auto program = start_program({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  const auto status = program.wait_for(30s);
  ASSERT_TRUE(status) << "the program is still running";
  EXPECT_TRUE(status->signaled && status->signal == SIGABRT) << status->describe();
  EXPECT_TRUE(harness::read_file(home->scratch() / "program.err")
                  .starts_with("Failed to initialize gtk backend!"))
      << harness::read_file(home->scratch() / "program.err");
  // Nothing was created in the home: no web data, no window state.
  EXPECT_FALSE(fs::exists(home->data_home() / "com.tessilar.quarle.cloud"));
  EXPECT_FALSE(fs::exists(home->config_home() / "com.tessilar.quarle.cloud"));
}

TEST_F(MainWindow, OpensAtItsSizeWithItsTitleAndMinimum) {
  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  const auto geometry = take(x.geometry(window), "geometry");
  // Opens at 1280 by 860, and its size hints give a minimum of 900 by 640.
  EXPECT_EQ(geometry.width, 1280);
  EXPECT_EQ(geometry.height, 860);
  const auto min = take(x.min_size(window), "size hints");
  ASSERT_TRUE(min.has_value());
  EXPECT_EQ(min->width, 900);
  EXPECT_EQ(min->height, 640);
}

TEST_F(MainWindow, TheUserCannotShrinkItBelowItsMinimum) {
  auto wm = take(harness::Openbox::start(), "openbox");
  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  // Resize requests are enforced by the window manager, so the window must be managed first.
  ASSERT_TRUE(eventually([&] { return x.managed(window); }, 10s));

  check(x.resize(window, 500, 300), "resize");
  // The window manager applies the limits; give it time to settle on a size.
  ASSERT_TRUE(eventually([&] { return take(x.geometry(window), "geometry").width != 1280; }, 5s));
  const auto shrunk = take(x.geometry(window), "geometry");
  EXPECT_EQ(shrunk.width, 900);
  EXPECT_EQ(shrunk.height, 640);

  check(x.resize(window, 1400, 900), "resize");
  // Growing past the opening size is allowed and is applied exactly.
  ASSERT_TRUE(eventually([&] { return take(x.geometry(window), "geometry").width == 1400; }, 5s));
  EXPECT_EQ(take(x.geometry(window), "geometry").height, 900);
}

TEST_F(MainWindow, ShowsItsBackgroundColourBeforeThePagePaints) {
  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program();
  // Watch from the moment the window can be seen: the first frame that is not the X server's
  // empty black must be the window colour everywhere, never white or the page's own colours.
  auto window = x.find_window(kProductName);
  // Polls every millisecond so that the earliest visible frame is not missed.
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       (!window || !x.viewable(*window)) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(1ms);
    window = x.find_window(kProductName);
  }
  ASSERT_TRUE(window && x.viewable(*window)) << "the window did not show";

  const harness::Rgb black{0, 0, 0};
  const harness::Rgb background{0x0F, 0x17, 0x14};
  std::optional<harness::XImageData> first;
  // Frames are grabbed until one has a pixel that is not black; an all-black frame counts as not
  // yet drawn.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !first && std::chrono::steady_clock::now() < deadline;) {
    auto frame = take(x.pixels(*window), "pixels");
    bool blank = true;
    for (const auto& p : frame.pixels) blank = blank && p == black;
    if (!blank) first = std::move(frame);
  }
  ASSERT_TRUE(first) << "nothing was drawn";
  // The whole client area on a grid, corners and centre included.
  for (int gy = 0; gy <= 10; ++gy) {
    for (int gx = 0; gx <= 10; ++gx) {
      // An 11 by 11 grid: with width 1280, gx 0 to 10 gives x = 0, 128, … 1280, and the min clamps
      // the last to 1279 so the right edge is included.
      const int px = std::min(first->width - 1, gx * first->width / 10);
      const int py = std::min(first->height - 1, gy * first->height / 10);
      const auto p = first->at(px, py);
      ASSERT_EQ(p, background) << "at " << px << "," << py << ": " << int(p.r) << " " << int(p.g)
                               << " " << int(p.b);
    }
  }
}

// name becomes the test-name suffix and is what PrintTo shows; absolute chooses between an
// absolute and a relative XDG_DATA_HOME.
struct DataHomeCase {
  const char* name;
  bool absolute;
};

void PrintTo(const DataHomeCase& c, std::ostream* out) {
  *out << c.name;
}

class WebDataDirectory : public ProgramFixture, public testing::WithParamInterface<DataHomeCase> {};

TEST_P(WebDataDirectory, IsMadeForTheUserAloneWhereTheDesktopKeepsData) {
  const fs::path custom = home->root() / "custom-data";
  harness::EnvChanges extra;
  if (GetParam().absolute) {
    extra["XDG_DATA_HOME"] = custom.string();
  } else {
    // A relative XDG_DATA_HOME must be ignored, as the XDG base directory rules require, so the
    // default under ~/.local/share is expected.
    extra["XDG_DATA_HOME"] = "relative/data";
  }
  const fs::path expected = GetParam().absolute
                                ? custom / "com.tessilar.quarle.cloud"
                                : home->home() / ".local/share/com.tessilar.quarle.cloud";
  // The default data home is removed so the program itself has to create the directory whose mode
  // is checked.
  fs::remove_all(home->data_home());

  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program(extra);
  take(x.wait_for_window(kProductName, 30s), "window");
  ASSERT_TRUE(eventually([&] { return fs::is_directory(expected); }, 10s)) << expected;
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // Only the owner may read, write or enter the directory.
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  // The web view keeps its stores there.
  EXPECT_TRUE(eventually([&] { return !fs::is_empty(expected); }, 10s));
  // The relative value must not be used, not even resolved against the home directory.
  EXPECT_FALSE(fs::exists(home->home() / "relative"));
  if (GetParam().absolute) {
    EXPECT_FALSE(fs::exists(home->data_home() / "com.tessilar.quarle.cloud"));
  }
}

// The name generator gives the test instances the suffixes Absolute and Relative.
INSTANTIATE_TEST_SUITE_P(XdgDataHome, WebDataDirectory,
                         testing::Values(DataHomeCase{"Absolute", true},
                                         DataHomeCase{"Relative", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarle::itest
