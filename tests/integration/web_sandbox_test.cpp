// How pages are run: in WebKit's sandbox, on the rendering path chosen for the machine, and what
// the user sees when the sandbox cannot start.

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/xdotool.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;

std::string read_proc(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The web content processes that run now.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = read_proc(entry.path() / "cmdline");
    const std::string program = cmdline.substr(0, cmdline.find('\0'));
    if (program.ends_with("/WebKitWebProcess")) pids.push_back(pid_t(std::stoi(name)));
  }
  return pids;
}

std::string namespace_of(pid_t pid, const char* kind) {
  std::error_code error;
  return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "ns" / kind, error).string();
}

std::vector<std::string> environment_of(pid_t pid) {
  const std::string all = read_proc(fs::path("/proc") / std::to_string(pid) / "environ");
  std::vector<std::string> entries;
  for (std::size_t start = 0; start < all.size();) {
    const auto end = all.find('\0', start);
    entries.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

// Pixels of the light notice card in the window.
std::size_t light_pixels(harness::X11Probe& x, harness::XWindowId window) {
  const auto image = x.pixels(window);
  if (!image) return 0;
  std::size_t light = 0;
  for (const auto& p : image->pixels) light += p.r > 0xE0 && p.g > 0xE0 && p.b > 0xE0;
  return light;
}

bool machine_has_render_node() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

using WebSandbox = ProgramFixture;

TEST_F(WebSandbox, PagesRunApartAndDrawInThePathChosenForTheMachine) {
  start_host().reply("/draw.html", harness::Reply::html("<!doctype html><title>draw</title>"));
  auto& page = drive();
  ASSERT_TRUE(page.navigate(kServiceRoot + "draw.html"));

  // The web process lives in namespaces of its own: no network, no view of the user's files
  // (run as root, bubblewrap needs no user namespace).
  const auto pids = web_processes();
  ASSERT_FALSE(pids.empty());
  const pid_t program = getpid();  // the program shares this test's namespaces
  for (const pid_t pid : pids) {
    for (const char* kind : {"net", "mnt"}) {
      EXPECT_NE(namespace_of(pid, kind), namespace_of(program, kind)) << kind << " of " << pid;
      EXPECT_FALSE(namespace_of(pid, kind).empty());
    }
  }

  // On a machine without a render node, the lighter path reaches the web process too.
  if (!machine_has_render_node()) {
    for (const pid_t pid : pids) {
      const auto env = environment_of(pid);
      EXPECT_NE(std::find(env.begin(), env.end(), "GDK_GL=disable"), env.end());
      EXPECT_NE(std::find(env.begin(), env.end(), "WEBKIT_DISABLE_COMPOSITING_MODE=1"), env.end());
    }
  }

  // A 2D canvas and WebGL both draw, read back pixel by pixel.
  const auto canvas = take(page.execute(R"(
      const c = document.createElement('canvas');
      c.width = c.height = 8;
      const g = c.getContext('2d');
      g.fillStyle = 'rgb(200, 30, 60)';
      g.fillRect(0, 0, 8, 8);
      return Array.from(g.getImageData(4, 4, 1, 1).data);)"),
                           "2d canvas");
  EXPECT_EQ(canvas, nlohmann::json::parse("[200, 30, 60, 255]"));
  const auto webgl = take(page.execute(R"(
      const c = document.createElement('canvas');
      c.width = c.height = 8;
      const gl = c.getContext('webgl', {preserveDrawingBuffer: true});
      if (!gl) return 'no webgl';
      gl.clearColor(0.0, 0.4, 0.8, 1.0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      const px = new Uint8Array(4);
      gl.readPixels(4, 4, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      return Array.from(px);)"),
                          "webgl");
  ASSERT_TRUE(webgl.is_array()) << webgl.dump();
  EXPECT_EQ(webgl[0], 0);
  EXPECT_NEAR(webgl[1].get<int>(), 102, 1);
  EXPECT_NEAR(webgl[2].get<int>(), 204, 1);
  EXPECT_EQ(webgl[3], 255);
}

TEST_F(WebSandbox, WithoutASandboxTheWindowSaysSoAndNoPageLoads) {
  // bubblewrap that always fails, in this test's own mount namespace.
  ASSERT_EQ(::mount("/bin/false", "/usr/bin/bwrap", nullptr, MS_BIND, nullptr), 0)
      << "bind mount over bwrap";
  struct Unmount {
    ~Unmount() { ::umount2("/usr/bin/bwrap", MNT_DETACH); }
  } unmount;

  auto& cloud = start_host();
  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");

  // One line on standard error, and the program keeps running.
  const fs::path err = home->scratch() / "program.err";
  ASSERT_TRUE(eventually([&] {
    return harness::read_file(err).find("the web content sandbox cannot start") !=
           std::string::npos;
  }));
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(program.wait_for(0s)) << harness::read_file(err);
  const std::string output = harness::read_file(err);
  const auto line = output.find("quarle-cloud: pages cannot be shown");
  ASSERT_NE(line, std::string::npos) << output;
  EXPECT_EQ(output.find("quarle-cloud: pages cannot be shown", line + 1), std::string::npos);
  EXPECT_TRUE(web_processes().empty());
  EXPECT_FALSE(cloud.wait_for_request("/healthz", 0s, kCloudHost));

  // The window is not blank: the notice's light card stands in it.
  ASSERT_TRUE(eventually([&] { return light_pixels(x, window) > 10000; }, 10s));
}

TEST_F(WebSandbox, AWebProcessThatDiesLeavesANoticeAndReloadBringsThePageBack) {
  auto& cloud = start_host();
  cloud.reply("/healthz", harness::Reply::with_status(204));
  cloud.reply("/", harness::Reply::html("<!doctype html><title>hosted</title>"
                                        "<body style='background:#202830'>"));
  auto x = take(harness::X11Probe::open(), "display");
  auto program = start_program();
  const auto window = take(x.wait_for_window(kProductName, 30s), "window");
  const auto page_shows = [&] {
    const auto image = x.pixels(window);
    return image &&
           image->at(image->width / 2, image->height / 2) == harness::Rgb{0x20, 0x28, 0x30};
  };
  ASSERT_TRUE(eventually(page_shows));

  for (const pid_t pid : web_processes()) ::kill(pid, SIGKILL);
  const fs::path err = home->scratch() / "program.err";
  ASSERT_TRUE(eventually([&] {
    return harness::read_file(err).find("quarle-cloud: the web content process ended") !=
           std::string::npos;
  })) << harness::read_file(err);
  ASSERT_TRUE(eventually([&] { return light_pixels(x, window) > 10000; }, 10s));
  EXPECT_FALSE(program.wait_for(0s)) << "the program ended";

  // The notice's button (Alt+R) starts a new web process and loads the page again.
  check(harness::press_keys(window, {"alt+r"}), "reload");
  ASSERT_TRUE(eventually(page_shows));
  EXPECT_EQ(light_pixels(x, window), 0U);
  EXPECT_FALSE(web_processes().empty());
}

}  // namespace
}  // namespace quarle::itest
