// The program under Wayland, in a headless compositor: the start page shows, the stored window
// state comes back without growing the window or losing the position that only X11 can know,
// and a later launch hands over.

#include <fstream>
#include <nlohmann/json.hpp>

#include "harness/weston.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

// The record the tests start from: a size that fits the compositor's output, and a position
// that can only have come from an X11 session.
nlohmann::json stored(bool maximized, bool fullscreen) {
  return {{"width", 1000},
          {"height", 700},
          {"x", 333},
          {"y", 222},
          {"prev_x", 111},
          {"prev_y", 99},
          {"maximized", maximized},
          {"visible", true},
          {"decorated", true},
          {"fullscreen", fullscreen}};
}

class Wayland : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    weston = take(harness::Weston::start(1600, 1000), "weston");
    start_host();
    host->reply("/healthz", harness::Reply::hang());  // the start page stays on screen
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    weston.reset();
  }

  fs::path state_file() const {
    return home->config_home() / "com.tessilar.quarle.cloud" / ".window-state.json";
  }
  void store(const nlohmann::json& record) {
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << nlohmann::json{{"main", record}}.dump();
  }
  // The record written at exit, once the program has ended through its window's close.
  nlohmann::json close_and_read() {
    const auto before = harness::read_file(state_file());
    session.reset();  // closes the window
    EXPECT_TRUE(eventually([&] { return harness::read_file(state_file()) != before; }, 20s))
        << "no state was written";
    return nlohmann::json::parse(harness::read_file(state_file())).at("main");
  }
  // The page's content size and the output's size.
  nlohmann::json sizes() {
    return take(session->execute("return [innerWidth, innerHeight, screen.width, screen.height];"),
                "sizes");
  }

  std::unique_ptr<harness::Weston> weston;
};

TEST_F(Wayland, ShowsTheStartPageRestoresTheSizeKeepsThePositionAndHandsOver) {
  store(stored(false, false));
  drive(weston->client_environment());
  EXPECT_EQ(current_url(), kStartPage);
  EXPECT_TRUE(eventually([&] { return sizes()[0] == 1000 && sizes()[1] == 700; }, 10s)) << sizes();

  // A later launch in the same session hands over and ends.
  auto later = start_program(weston->client_environment());
  const auto status = later.wait_for(20s);
  ASSERT_TRUE(status) << "the later launch did not end";
  EXPECT_TRUE(status->exited_with(0)) << status->describe();

  // Closed unchanged: the same content size, not the size of the decorated surface, and the
  // position from X11 kept rather than the made-up one.
  const auto written = close_and_read();
  EXPECT_EQ(written, stored(false, false));
}

TEST_F(Wayland, RestoresTheMaximisedAndFullScreenStates) {
  for (const bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "full screen" : "maximised");
    store(stored(!fullscreen, fullscreen));
    drive(weston->client_environment());
    // Both fill the output's width; full screen its height too, without a title bar.
    EXPECT_TRUE(eventually(
        [&] {
          const auto s = sizes();
          return s[0] == s[2] && (!fullscreen || s[1] == s[3]);
        },
        10s))
        << sizes();
    const auto written = close_and_read();
    EXPECT_EQ(written.at("maximized"), !fullscreen);
    EXPECT_EQ(written.at("fullscreen"), fullscreen);
    EXPECT_EQ(written.at("x"), 333);
    EXPECT_EQ(written.at("y"), 222);
    if (!fullscreen) {
      // Closed maximised, the stored size stays the one to return to.
      EXPECT_EQ(written.at("width"), 1000);
      EXPECT_EQ(written.at("height"), 700);
    }
  }
}

}  // namespace
}  // namespace quarle::itest
