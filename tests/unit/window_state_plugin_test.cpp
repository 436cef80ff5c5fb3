/*
 * Drives the window-state plugin the way the bridge does. Each call wraps a command name and JSON
 * arguments in an Invocation whose Reply callback renders the outcome as "ok <json>" or "error
 * <json>". load points the plugin at a directory, or at none, before commands run. The tests check
 * the command names, argument refusals and the file a save writes.
 */
#include "session/window_state_plugin.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/application.hpp"

namespace quarle::session {
namespace {

namespace fs = std::filesystem;

// The service's commands as the bridge hands them over, once a call has passed the permission
// check: arguments by name, answers through the reply.
class WindowStatePluginCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarle-state-plugin-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // "ok <json>" or "error <json>".
  std::string call(const std::string& command, const nlohmann::json& args) {
    std::string outcome;
    // Only the command, the arguments, the labels, the local origin, the application handle and
    // the reply are filled in. The remaining fields stay empty or null.
    plugin_.invoke(shell::Invocation{
        command,
        args,
        {},
        "main",
        "main",
        config::CallOrigin::local(),
        {},
        {},
        {},
        app_.handle(),
        nullptr,
        nullptr,
        shell::Reply("plugin:window-state|" + command, [&outcome](shell::Outcome o) {
          // std::get throws if the outcome's value is not JSON text. call returns whatever this
          // stored by the time invoke returns, and an empty string means no reply arrived.
          outcome = (o.ok ? "ok " : "error ") + std::get<shell::JsonText>(o.value).text;
        })});
    return outcome;
  }
  std::string file_text() const {
    std::ifstream in(dir_ / ".window-state.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  shell::Application app_ = shell::Application::create();
  WindowStatePlugin plugin_;
};

TEST_F(WindowStatePluginCommands, AnswerOrRefuseByTheirArguments) {
  plugin_.load(dir_);
  for (const char* command : {"save_window_state", "restore_state", "filename"}) {
    EXPECT_TRUE(plugin_.has_command(command)) << command;
  }
  // Command names must match exactly. The camel-case spelling is not registered.
  EXPECT_FALSE(plugin_.has_command("restoreState"));

  struct Case {
    const char* command;
    nlohmann::json args;
    std::string outcome;
  };
  // Flags must fit the six known bits, 0 to 63, so 64 and 100 are refused. A restore needs a label
  // that names a known window, and without a label key the call is refused before any lookup.
  const std::vector<Case> cases = {
      {"filename", nlohmann::json::object(), "ok \".window-state.json\""},
      {"save_window_state", {{"flags", 64}}, "error \"Invalid state flags bits: 64\""},
      {"restore_state",
       {{"label", "main"}, {"flags", 100}},
       "error \"Invalid state flags bits: 100\""},
      {"restore_state", {{"label", "nope"}}, "error \"Couldn't find window with label: nope\""},
      {"restore_state", nlohmann::json::object(),
       "error \"command restore_state missing required key label\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args), c.outcome) << c.command << " " << c.args;
  }
  // None of the refused calls wrote anything.
  EXPECT_FALSE(fs::exists(dir_ / ".window-state.json"));
}

TEST_F(WindowStatePluginCommands, SaveWritesWhatWasLoadedWhenNoWindowIsLive) {
  std::ofstream(dir_ / ".window-state.json")
      << R"({"main": [1000, 700, -5, 6, 7, 8, true, true, false, false]})";
  plugin_.load(dir_);
  // Flags 63 select every part. With no live window, the record read at load is written back in
  // the object layout.
  EXPECT_EQ(call("save_window_state", {{"flags", 63}}), "ok null");
  EXPECT_EQ(file_text(),
            "{\n  \"main\": {\n    \"width\": 1000,\n    \"height\": 700,\n    \"x\": -5,\n"
            "    \"y\": 6,\n    \"prev_x\": 7,\n    \"prev_y\": 8,\n    \"maximized\": true,\n"
            "    \"visible\": true,\n    \"decorated\": false,\n    \"fullscreen\": false\n  }\n}");

  // Without a home directory there is nowhere to save.
  plugin_.load(std::nullopt);
  EXPECT_TRUE(call("save_window_state", nlohmann::json::object()).starts_with("error "));
}

}  // namespace
}  // namespace quarle::session
