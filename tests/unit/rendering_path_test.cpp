/*
 * Tests detection of a GPU render node in a device folder, and the environment settings chosen for
 * the web view's rendering. The first test builds each folder layout under a temp directory named
 * with the process id, so parallel runs do not collide, and removes it afterwards. The second test
 * checks that a variable the user already set, even to an empty value, is never overridden.
 */
#include "shell/rendering_path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarle::shell {
namespace {

namespace fs = std::filesystem;

TEST(RenderingPath, DeviceFolders) {
  const fs::path root =
      fs::temp_directory_path() / ("quarle-dri-test-" + std::to_string(::getpid()));
  struct Case {
    std::vector<std::string> entries;  // a trailing "/" makes a folder
    bool render_node;
  };
  const std::vector<Case> cases = {
      {{}, false},                                  // empty folder
      {{"card0"}, false},                           // a display device, no render node
      {{"card0", "by-path/"}, false},               //
      {{"card0", "renderD128"}, true},              //
      {{"renderD129"}, true},                       //
      {{"card1", "by-path/", "renderD128"}, true},  //
      {{"xrenderD128", "render"}, false},           // look-alikes
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder, so entries left by the previous case cannot change
    // its answer.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& e : c.entries) {
      if (e.ends_with('/')) {
        fs::create_directories(root / e);
      } else {
        // Writes one byte so the entry exists as a regular file.
        std::ofstream(root / e).put('x');
      }
    }
    // Only entries named like renderD128 count. Cards, folders and look-alikes such as xrenderD128
    // or "render" do not.
    EXPECT_EQ(has_render_node(root), c.render_node) << testing::PrintToString(c.entries);
  }
  fs::remove_all(root);
  // Once the folder is removed, a missing folder must read as having no render node rather than
  // fail.
  EXPECT_FALSE(has_render_node(root)) << "a missing folder";
}

TEST(RenderingPath, SettingsRespectTheUser) {
  using S = std::vector<EnvironmentSetting>;
  const EnvironmentSetting gl{"GDK_GL", "disable"};
  const EnvironmentSetting compositing{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"};
  struct Case {
    RenderingInputs inputs;
    S expected;
  };
  // Inputs are {render node present, user's GDK_GL, user's WEBKIT_DISABLE_COMPOSITING_MODE}. A
  // setting is added only without a render node, and only where the user left that variable unset.
  const std::vector<Case> cases = {
      {{false, std::nullopt, std::nullopt}, S{gl, compositing}},  // software GL: lighter path
      {{true, std::nullopt, std::nullopt}, S{}},                  // GPU: WebKit's default
      {{false, "gles", std::nullopt}, S{compositing}},            // the user's GDK_GL is kept
      {{false, "", std::nullopt}, S{compositing}},                // set to empty is still set
      {{false, std::nullopt, "0"}, S{gl}},                        // compositing forced on
      {{false, "", "0"}, S{}},                                    // the GPU path forced
      {{true, "disable", "1"}, S{}},                              // the lighter path forced
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rendering_settings(c.inputs), c.expected)
        << c.inputs.has_render_node << " " << c.inputs.gdk_gl.value_or("(unset)") << " "
        << c.inputs.disable_compositing.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quarle::shell
