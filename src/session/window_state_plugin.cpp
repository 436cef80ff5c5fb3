/*
 * Connects the window state service to the shell. setup builds the service from the application's
 * configuration directory. Each new window is wrapped, kept in windows_ by label, restored, and
 * then subscribed to its geometry events. Exit writes the cache. Front-end commands reach the
 * command helpers through invoke, which hands them a lookup limited to windows the application
 * still has. Each entry point does nothing, or rejects, while service_ is null.
 */
#include "session/window_state_plugin.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "session/window_state_commands.hpp"
#include "session/window_state_location.hpp"
#include "shell/window.hpp"

namespace quarle::session {
namespace {

constexpr std::string_view kSave = "save_window_state";
constexpr std::string_view kRestore = "restore_state";
constexpr std::string_view kFilename = "filename";

void answer(const shell::Reply& reply, const util::Result<void>& result) {
  if (result) {
    reply.resolve(nullptr);
  } else {
    reply.reject(result.error().message);
  }
}

}  // namespace

WindowStatePlugin::WindowStatePlugin(WindowStateSettings settings)
    : Service("window-state"), settings_(std::move(settings)) {}

util::Result<void> WindowStatePlugin::setup(shell::AppHandle& app,
                                            const nlohmann::json& /*config*/) {
  // The result is always success; with no home directory the service simply has no directory to
  // save into.
  load(current_app_config_directory(app.config().identifier));
  return {};
}

void WindowStatePlugin::load(std::optional<std::filesystem::path> config_dir) {
  service_ = WindowStateService::load(std::move(config_dir), settings_);
}

void WindowStatePlugin::window_ready(shell::Window& window) {
  if (!service_) return;
  auto followed =
      std::make_unique<ShellStateWindow>(window.label(), shell::WindowGeometry::of(window));
  ShellStateWindow* raw = followed.get();
  // A second window with the same label replaces the earlier entry, and the earlier wrapper with
  // it.
  windows_.insert_or_assign(window.label(), std::move(followed));
  service_->window_ready(*raw);
  // The subscription is made only after the initial restore, so this handler records events from
  // then on.
  raw->geometry().subscribe([this, raw](const shell::GeometryEvent& event) {
    service_->handle_event(*raw, to_window_event(event));
  });
}

void WindowStatePlugin::run_event(shell::AppHandle& app, shell::RunEvent event) {
  if (event != shell::RunEvent::Exit || !service_) return;
  // Nothing to report at exit: a state that cannot be saved is simply not kept.
  (void)service_->save_window_state(service_->flags(),  // NOLINT(bugprone-unused-return-value)
                                    live_windows(app));
}

WindowLookup WindowStatePlugin::live_windows(const shell::AppHandle& app) {
  // The lambda holds its own copy of the handle. A label counts as live only when the application
  // still has that window and it was followed here.
  return [this, app](std::string_view label) -> StateWindow* {
    if (app.window(label) == nullptr) return nullptr;
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  };
}

bool WindowStatePlugin::has_command(std::string_view command) const {
  return command == kSave || command == kRestore || command == kFilename;
}

// The commands change windows, which happens on the main thread, where invoke already runs.
void WindowStatePlugin::invoke(shell::Invocation call) {
  if (!service_) {
    call.reply.reject("the window state is not loaded");
    return;
  }
  if (call.command == kFilename) {
    call.reply.resolve(filename_command(*service_));
    return;
  }
  // Every command past this point takes the optional flags, and a malformed value rejects before
  // any window is touched.
  auto flags = call.optional_arg<std::uint64_t>("flags");
  if (!flags) {
    call.reply.reject(flags.error().message);
    return;
  }
  if (call.command == kSave) {
    answer(call.reply, save_window_state_command(*service_, *flags, live_windows(call.app)));
    return;
  }
  // Any command other than filename and save_window_state reaches here and is handled as
  // restore_state, which also needs a label.
  auto label = call.arg<std::string>("label");
  if (!label) {
    call.reply.reject(label.error().message);
    return;
  }
  answer(call.reply, restore_state_command(*service_, *label, *flags, live_windows(call.app)));
}

}  // namespace quarle::session
