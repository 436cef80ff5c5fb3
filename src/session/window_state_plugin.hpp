#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session/shell_state_window.hpp"
#include "session/window_state_service.hpp"
#include "shell/application.hpp"
#include "shell/invocation.hpp"
#include "shell/service.hpp"

namespace quarle::session {

// The "window-state" service of the application: loads the state file when the application is
// built, restores each window as it is created and follows its events, writes the file at Exit
// (dropping any error), and offers the commands "save_window_state", "restore_state" and
// "filename".
class WindowStatePlugin final : public shell::Service {
 public:
  explicit WindowStatePlugin(WindowStateSettings settings = {});

  // Loads the state file of the application configuration directory.
  util::Result<void> setup(shell::AppHandle& app, const nlohmann::json& config) override;
  // Loads the state file from `config_dir` (none: no home directory is known).
  void load(std::optional<std::filesystem::path> config_dir);
  void window_ready(shell::Window& window) override;
  void run_event(shell::AppHandle& app, shell::RunEvent event) override;
  bool has_command(std::string_view command) const override;
  void invoke(shell::Invocation call) override;

  // The loaded service; null before setup.
  WindowStateService* service() const { return service_.get(); }

 private:
  // The followed window with this label while the application still has it.
  WindowLookup live_windows(const shell::AppHandle& app);

  WindowStateSettings settings_;
  std::unique_ptr<WindowStateService> service_;
  std::map<std::string, std::unique_ptr<ShellStateWindow>, std::less<>> windows_;
};

}  // namespace quarle::session
